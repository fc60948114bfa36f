// The nine protocol schema files in the process-wide descriptor pool.
//
// The generated code hands each file's serialized descriptor to the runtime
// before main, but the runtime builds a file only when it is first looked up.
// RegisterAll builds every file at process start, in a fixed order with each
// file's imports before it, checks it against the counts it was written with
// and fills the type table that the JSON codec reads by full name.
//
// protoc maps the packages to the namespaces ::common, ::gm, ::msg and
// ::intermsg; ::common also holds this project's common:: folders, and its
// enumeration values sit at namespace scope. Code under common:: names the
// protocol's types with their namespace (::common::Error).
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"

namespace proto {

// Builds the nine files in registration order: intercommon.proto,
// intermsgtype.proto, intermonitor.proto, msgtype.proto, msg.proto,
// intermsg.proto, common/common.proto, common/error.proto, gm/gm.proto.
// A failure names the file; start-up ends on it.
platform::Result<void> RegisterAll();

// The set-up of one file: builds the files it imports from its own code
// folder, then the file itself. A second call returns at once.
platform::Result<void> file_intercommon_proto_init();
platform::Result<void> file_intermsgtype_proto_init();
platform::Result<void> file_intermonitor_proto_init();
platform::Result<void> file_msgtype_proto_init();
platform::Result<void> file_msg_proto_init();
platform::Result<void> file_intermsg_proto_init();
platform::Result<void> file_common_common_proto_init();
platform::Result<void> file_common_error_proto_init();
platform::Result<void> file_gm_gm_proto_init();

// One build by the pool: the file, and how many of the nine files the pool
// held before it (equal to the file's place when nothing was built early).
struct BuiltFile {
  std::string_view path;
  int loaded_before = 0;
};
// The builds in the order they happened.
std::vector<BuiltFile> BuildLog();

// The type table, filled by the set-ups: every message but the map entries,
// which the pool finds as descriptors only, and every enumeration.
const google::protobuf::Message* FindMessageType(std::string_view full_name);
const google::protobuf::EnumDescriptor* FindEnumType(std::string_view full_name);
size_t TypeCount();

// The name of the value, or the decimal digits of a number without a name.
std::string EnumString(const google::protobuf::EnumDescriptor& type, int number);

template <class E>
requires google::protobuf::is_proto_enum<E>::value std::string EnumString(E value) {
  return EnumString(*google::protobuf::GetEnumDescriptor<E>(), static_cast<int>(value));
}

// A type's file descriptor in gzip form with the type's index path in the
// file, for callers that expect descriptors in that form. The gzip form of a
// file is made on first request and kept to the end of the process.
struct LegacyDescriptor {
  std::string_view gzip;
  std::vector<int> path;
};
LegacyDescriptor Descriptor(const google::protobuf::Descriptor& type);
LegacyDescriptor EnumDescriptor(const google::protobuf::EnumDescriptor& type);

std::string_view file_intercommon_proto_rawDescGZIP();
std::string_view file_intermsgtype_proto_rawDescGZIP();
std::string_view file_intermonitor_proto_rawDescGZIP();
std::string_view file_msgtype_proto_rawDescGZIP();
std::string_view file_msg_proto_rawDescGZIP();
std::string_view file_intermsg_proto_rawDescGZIP();
std::string_view file_common_common_proto_rawDescGZIP();
std::string_view file_common_error_proto_rawDescGZIP();
std::string_view file_gm_gm_proto_rawDescGZIP();

}  // namespace proto
