// The JSON form in which the game's protocol messages travel to and from the
// game servers (game-master payloads, the role snapshot). It is not the
// standard protobuf JSON mapping:
//  - written compactly, every field in schema order under its schema name,
//    whatever its value; integers of every width as bare numbers with all
//    their digits, enumerations as numbers; "<", ">" and "&" in texts as
//    \u003c, \u003e and \u0026;
//  - an absent sub-message, list or map is null, a present empty list [] and
//    a present empty map {}; map members in the byte order of their decimal
//    (or text) keys;
//  - read from exactly one JSON value; a member fills the field of its exact
//    name, else the one whose name differs only in case, else it is skipped;
//    null leaves a field unset; integers must be integral numbers in range,
//    map keys decimal text in range of the key type.
//
// proto3 keeps no presence for lists and maps, nor for the message values of
// a map or a list: a Presence beside the message keeps it, so that what was
// read is written back the same way. It refers to the message's parts by
// address; a Document holds both and keeps the message at one address.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/result/result.h"

namespace platform::protojson {

// Deeper JSON input is refused.
inline constexpr int kMaxDepth = 64;

class Presence {
 public:
  // A list or map field that is there although it may be empty.
  void MarkPresent(const google::protobuf::Message& owner, const google::protobuf::FieldDescriptor& field);
  // The same by field name; false when the message has no such field.
  bool MarkPresent(const google::protobuf::Message& owner, std::string_view field_name);
  void MarkAbsent(const google::protobuf::Message& owner, const google::protobuf::FieldDescriptor& field);
  bool IsPresent(const google::protobuf::Message& owner, const google::protobuf::FieldDescriptor& field) const;

  // A message element of a list (key: its decimal index) or a map value
  // (key: the member name as written) that is null.
  void MarkNullElement(const google::protobuf::Message& owner, const google::protobuf::FieldDescriptor& field,
                       std::string_view key);
  void ClearNullElement(const google::protobuf::Message& owner, const google::protobuf::FieldDescriptor& field,
                        std::string_view key);
  bool IsNullElement(const google::protobuf::Message& owner, const google::protobuf::FieldDescriptor& field,
                     std::string_view key) const;

  void Clear();

 private:
  struct Mark {
    const google::protobuf::Message* owner;
    int field;
    std::string key;
    bool operator==(const Mark&) const = default;
  };
  struct MarkHash {
    size_t operator()(const Mark& m) const;
  };
  std::unordered_set<Mark, MarkHash> present_;
  std::unordered_set<Mark, MarkHash> null_elements_;
};

// A message with its presence. Moves, but does not copy: the presence names
// parts of this very message.
template <class M>
class Document {
 public:
  Document() : message_(std::make_unique<M>()) {}

  M& message() { return *message_; }
  const M& message() const { return *message_; }
  M* operator->() { return message_.get(); }
  const M* operator->() const { return message_.get(); }
  Presence& presence() { return presence_; }
  const Presence& presence() const { return presence_; }

 private:
  std::unique_ptr<M> message_;
  Presence presence_;
};

// Appends the JSON form of the message.
void Write(const google::protobuf::Message& message, const Presence& presence, std::string& out);
std::string Write(const google::protobuf::Message& message, const Presence& presence);
// Without presence every empty list and map is written null.
std::string Write(const google::protobuf::Message& message);

template <class M>
std::string Write(const Document<M>& document) {
  return Write(document.message(), document.presence());
}

// Reads text into the message, which is cleared first, and records the
// presence of what was read. False: the text is null, there is no message.
// A failure names the field path and the fault ("Base.RoleID: expected an
// integer") or the place of malformed JSON, never more of the input than a
// short escaped excerpt of a map key. The caller bounds the text's length.
Result<bool> Read(std::string_view text, google::protobuf::Message& message, Presence& presence);

// nullopt: the text is null.
template <class M>
Result<std::optional<Document<M>>> ReadDocument(std::string_view text) {
  Document<M> document;
  return Read(text, document.message(), document.presence()).transform([&](bool read) {
    if (!read) return std::optional<Document<M>>();
    return std::optional<Document<M>>(std::move(document));
  });
}

}  // namespace platform::protojson
