/*
 * Builds the schema files in the generated descriptor pool and fills the tables that lookups read
 * by full name. SetUp runs Build once per file: imports first, then the pool lookup, the count
 * check, the type table and last the log entry. An error is kept and stops RegisterAll, so the
 * tables are complete only after it has succeeded. The gzip path is separate and compresses the
 * generated descriptor bytes on demand. Both paths rest on per-file once flags, while a shared
 * mutex guards the tables and the log.
 */
#include "proto/registration.h"

#include <google/protobuf/descriptor.pb.h>
#include <zlib.h>

#include <array>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "common/common.pb.h"
#include "common/error.pb.h"
#include "gm/gm.pb.h"
#include "intercommon.pb.h"
#include "intermonitor.pb.h"
#include "intermsg.pb.h"
#include "intermsgtype.pb.h"
#include "msg.pb.h"
#include "msgtype.pb.h"

namespace proto {

namespace {

namespace pb = google::protobuf;

// The values index both Files() and States(), so the rows of Files() must stand in this order,
// which is also the order RegisterAll builds in.
enum FileIndex : size_t {
  kIntercommon,
  kIntermsgtype,
  kIntermonitor,
  kMsgtype,
  kMsg,
  kIntermsg,
  kCommon,
  kError,
  kGm,
  kFileCount
};

// What each file was written with. The generated descriptor table is named
// here on purpose: it holds the bytes the pool builds from, and naming it
// keeps the file's object in every link.
struct SchemaFile {
  std::string_view path;
  const pb::internal::DescriptorTable* table;
  int messages;     // top level
  int map_entries;  // the only nested messages
  int enums;
  // Files of the same code folder that this one imports, set up before it;
  // an import from another folder is set up by its own folder's turn.
  std::vector<FileIndex> imports;
};

const std::array<SchemaFile, kFileCount>& Files() {
  static const std::array<SchemaFile, kFileCount> files{{
      {"intercommon.proto", &descriptor_table_intercommon_2eproto, 2, 0, 0, {}},
      {"intermsgtype.proto", &descriptor_table_intermsgtype_2eproto, 0, 0, 2, {}},
      {"intermonitor.proto", &descriptor_table_intermonitor_2eproto, 2, 0, 0, {kIntermsgtype}},
      {"msgtype.proto", &descriptor_table_msgtype_2eproto, 0, 0, 8, {}},
      {"msg.proto", &descriptor_table_msg_2eproto, 125, 0, 0, {kMsgtype}},
      {"intermsg.proto", &descriptor_table_intermsg_2eproto, 9, 0, 0, {kIntermsgtype, kMsgtype, kMsg}},
      {"common/common.proto", &descriptor_table_common_2fcommon_2eproto, 176, 103, 8, {}},
      {"common/error.proto", &descriptor_table_common_2ferror_2eproto, 1, 0, 1, {}},
      {"gm/gm.proto", &descriptor_table_gm_2fgm_2eproto, 15, 4, 0, {}},
  }};
  return files;
}

// The two flags are independent: a file can be compressed before it is built, or built and never
// compressed.
struct FileState {
  std::once_flag built;
  std::string error;  // of the build, empty when it succeeded
  std::once_flag zipped;
  std::string gzip;
};

// Process-wide, as the descriptor pool they fill is: built at start-up, then
// only read.
std::array<FileState, kFileCount>& States() {
  static std::array<FileState, kFileCount> states;
  return states;
}

// The mutex guards all three containers. The pointers refer to objects the protobuf runtime owns,
// so they are not deleted here and stay usable after the lock is released.
struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<std::string, const pb::Message*> messages;
  std::unordered_map<std::string, const pb::EnumDescriptor*> enums;
  std::vector<BuiltFile> log;
};

// The type table of the process's descriptor pool: filled at start-up, then
// only read.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

platform::Result<void> SetUp(FileIndex index);

int LoadedFileCount(const pb::DescriptorPool& pool) {
  int n = 0;
  for (const auto& file : Files()) n += pool.InternalIsFileLoaded(std::string(file.path)) ? 1 : 0;
  return n;
}

// Returns an empty text when the counts agree. protoc turns a map field into a nested entry
// message marked map_entry; any other nested message fails the check, as AddTypes would not reach
// it.
std::string CheckCounts(const SchemaFile& file, const pb::FileDescriptor& built) {
  int map_entries = 0, other_nested = 0;
  for (int i = 0; i < built.message_type_count(); ++i) {
    const auto* type = built.message_type(i);
    for (int j = 0; j < type->nested_type_count(); ++j)
      (type->nested_type(j)->options().map_entry() ? map_entries : other_nested) += 1;
  }
  // The generated table counts map entries among its messages: for common/common.proto it must
  // hold 176 + 103 = 279.
  const bool tables_agree = file.table->num_messages == file.messages + file.map_entries;
  if (built.message_type_count() == file.messages && map_entries == file.map_entries && other_nested == 0 &&
      built.enum_type_count() == file.enums && tables_agree)
    return {};
  return "protocol schema " + std::string(file.path) + " holds " + std::to_string(built.message_type_count()) +
         " messages, " + std::to_string(map_entries) + " map entries and " + std::to_string(built.enum_type_count()) +
         " enumerations; expected " + std::to_string(file.messages) + ", " + std::to_string(file.map_entries) +
         " and " + std::to_string(file.enums);
}

std::string AddTypes(const pb::FileDescriptor& built) {
  auto& registry = TheRegistry();
  std::unique_lock lock(registry.mutex);
  for (int i = 0; i < built.message_type_count(); ++i) {
    const auto* type = built.message_type(i);
    // The factory returns the type's shared default instance, or null when no generated class is
    // linked in for the descriptor.
    const auto* prototype = pb::MessageFactory::generated_factory()->GetPrototype(type);
    if (!prototype) return "protocol type " + type->full_name() + " has no generated code";
    if (!registry.messages.emplace(type->full_name(), prototype).second)
      return "protocol type " + type->full_name() + " registered twice";
  }
  for (int i = 0; i < built.enum_type_count(); ++i) {
    const auto* type = built.enum_type(i);
    if (!registry.enums.emplace(type->full_name(), type).second)
      return "protocol type " + type->full_name() + " registered twice";
  }
  return {};
}

// Runs inside SetUp's call_once for this file, so the imports must form no cycle: a file that
// reached itself again would wait on its own flag. The registry lock must not be held across SetUp
// or AddTypes.
std::string Build(FileIndex index) {
  const auto& file = Files()[index];
  for (FileIndex import : file.imports)
    if (auto r = SetUp(import); !r) return r.error().text;

  const auto* pool = pb::DescriptorPool::generated_pool();
  // Counted before the next call, because FindFileByName is what makes the pool build the file.
  const int loaded_before = LoadedFileCount(*pool);
  const auto* built = pool->FindFileByName(std::string(file.path));
  if (!built) return "protocol schema " + std::string(file.path) + " could not be built";
  if (auto error = CheckCounts(file, *built); !error.empty()) return error;
  if (auto error = AddTypes(*built); !error.empty()) return error;

  auto& registry = TheRegistry();
  std::unique_lock lock(registry.mutex);
  // Reached only after the checks have passed, so a failed file is not logged.
  registry.log.push_back({file.path, loaded_before});
  return {};
}

// Concurrent callers wait for the one build and then read its result. A failure is stored too, so
// later calls return the same error without another try.
platform::Result<void> SetUp(FileIndex index) {
  auto& state = States()[index];
  std::call_once(state.built, [&] { state.error = Build(index); });
  if (!state.error.empty()) return std::unexpected(state.error);
  return {};
}

std::string Gzip(std::string_view bytes) {
  z_stream stream{};
  // 16 added to the window bits asks for the gzip wrapper instead of zlib's.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound is asked after deflateInit2 so that it allows for the gzip wrapper; with that
  // much room a single Z_FINISH call can complete the stream.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END ? out : std::string{};
}

// The view points into static state that is not written again once the flag is set. A failed
// compression is kept as an empty text and not retried.
std::string_view RawDescGzip(FileIndex index) {
  auto& state = States()[index];
  std::call_once(state.zipped, [&] {
    const auto* table = Files()[index].table;
    state.gzip = Gzip(std::string_view(table->descriptor, static_cast<size_t>(table->size)));
  });
  return state.gzip;
}

const SchemaFile* FileOf(const pb::FileDescriptor& file, FileIndex* index) {
  for (size_t i = 0; i < kFileCount; ++i) {
    if (Files()[i].path == file.name()) {
      *index = static_cast<FileIndex>(i);
      return &Files()[i];
    }
  }
  return nullptr;
}

}  // namespace

// The list is not the build order, because a set-up pulls in its imports: intermonitor.proto has
// intermsgtype.proto built before it, and intermsg.proto has msgtype.proto and then msg.proto.
// When the turns of those three come, their flags are set and the stored result is returned.
platform::Result<void> RegisterAll() {
  // The admin-side folder first, then common/, then gm/, whose import of
  // common/error.proto the previous turn has built.
  for (auto setup : {file_intercommon_proto_init, file_intermonitor_proto_init, file_intermsg_proto_init,
                     file_intermsgtype_proto_init, file_msg_proto_init, file_msgtype_proto_init,
                     file_common_common_proto_init, file_common_error_proto_init, file_gm_gm_proto_init})
    if (auto r = setup(); !r) return r;
  return {};
}

platform::Result<void> file_intercommon_proto_init() { return SetUp(kIntercommon); }
platform::Result<void> file_intermsgtype_proto_init() { return SetUp(kIntermsgtype); }
platform::Result<void> file_intermonitor_proto_init() { return SetUp(kIntermonitor); }
platform::Result<void> file_msgtype_proto_init() { return SetUp(kMsgtype); }
platform::Result<void> file_msg_proto_init() { return SetUp(kMsg); }
platform::Result<void> file_intermsg_proto_init() { return SetUp(kIntermsg); }
platform::Result<void> file_common_common_proto_init() { return SetUp(kCommon); }
platform::Result<void> file_common_error_proto_init() { return SetUp(kError); }
platform::Result<void> file_gm_gm_proto_init() { return SetUp(kGm); }

std::vector<BuiltFile> BuildLog() {
  auto& registry = TheRegistry();
  std::shared_lock lock(registry.mutex);
  return registry.log;
}

// Names are fully qualified, such as msg.RequestCommonInterMsg; an unknown one gives null. The
// result is a shared prototype, so make new messages from it with New().
const pb::Message* FindMessageType(std::string_view full_name) {
  auto& registry = TheRegistry();
  std::shared_lock lock(registry.mutex);
  auto it = registry.messages.find(std::string(full_name));
  return it == registry.messages.end() ? nullptr : it->second;
}

const pb::EnumDescriptor* FindEnumType(std::string_view full_name) {
  auto& registry = TheRegistry();
  std::shared_lock lock(registry.mutex);
  auto it = registry.enums.find(std::string(full_name));
  return it == registry.enums.end() ? nullptr : it->second;
}

// After a complete RegisterAll this is 349: 330 top-level messages and 19 enumerations, the sums
// of the columns in Files().
size_t TypeCount() {
  auto& registry = TheRegistry();
  std::shared_lock lock(registry.mutex);
  return registry.messages.size() + registry.enums.size();
}

std::string EnumString(const pb::EnumDescriptor& type, int number) {
  const auto* value = type.FindValueByNumber(number);
  return value ? value->name() : std::to_string(number);
}

// Walks from the type outwards and puts each index in front, so the path reads outermost first:
// the first type nested in a file's third message would give {2, 0}.
LegacyDescriptor Descriptor(const pb::Descriptor& type) {
  FileIndex index{};
  if (!FileOf(*type.file(), &index)) return {};
  std::vector<int> path;
  for (const auto* t = &type; t; t = t->containing_type()) path.insert(path.begin(), t->index());
  return {RawDescGzip(index), std::move(path)};
}

// The enclosing messages come first and the enumeration's own index last. That index counts among
// enumerations, so a top-level {2} here is the third enumeration, not the third message.
LegacyDescriptor EnumDescriptor(const pb::EnumDescriptor& type) {
  FileIndex index{};
  if (!FileOf(*type.file(), &index)) return {};
  std::vector<int> path;
  for (const auto* t = type.containing_type(); t; t = t->containing_type()) path.insert(path.begin(), t->index());
  path.push_back(type.index());
  return {RawDescGzip(index), std::move(path)};
}

// These read the generated bytes without going through the pool, so they do not depend on
// RegisterAll.
std::string_view file_intercommon_proto_rawDescGZIP() { return RawDescGzip(kIntercommon); }
std::string_view file_intermsgtype_proto_rawDescGZIP() { return RawDescGzip(kIntermsgtype); }
std::string_view file_intermonitor_proto_rawDescGZIP() { return RawDescGzip(kIntermonitor); }
std::string_view file_msgtype_proto_rawDescGZIP() { return RawDescGzip(kMsgtype); }
std::string_view file_msg_proto_rawDescGZIP() { return RawDescGzip(kMsg); }
std::string_view file_intermsg_proto_rawDescGZIP() { return RawDescGzip(kIntermsg); }
std::string_view file_common_common_proto_rawDescGZIP() { return RawDescGzip(kCommon); }
std::string_view file_common_error_proto_rawDescGZIP() { return RawDescGzip(kError); }
std::string_view file_gm_gm_proto_rawDescGZIP() { return RawDescGzip(kGm); }

}  // namespace proto
