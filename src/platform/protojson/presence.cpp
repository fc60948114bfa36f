/*
 * Keeps two sets of marks beside a message: list and map fields that are there though they may be
 * empty, and message elements that are null. A mark is the owner's address, the field number and,
 * for elements, a key text. The owner is never dereferenced again, so marks must be cleared
 * whenever the message they describe is cleared or replaced.
 */
#include <functional>

#include "platform/protojson/protojson.h"

namespace platform::protojson {

namespace pb = google::protobuf;

size_t Presence::MarkHash::operator()(const Mark& m) const {
  size_t h = std::hash<const void*>{}(m.owner) ^ (static_cast<size_t>(m.field) * 0x9e3779b97f4a7c15ull);
  // Field marks have an empty key and skip the string hash. Equality still compares all three
  // parts.
  return m.key.empty() ? h : h ^ (std::hash<std::string>{}(m.key) << 1);
}

void Presence::MarkPresent(const pb::Message& owner, const pb::FieldDescriptor& field) {
  present_.insert({&owner, field.number(), {}});
}

bool Presence::MarkPresent(const pb::Message& owner, std::string_view field_name) {
  const auto* field = owner.GetDescriptor()->FindFieldByName(std::string(field_name));
  // A singular field is refused as well: only lists and maps carry this mark.
  if (!field || !field->is_repeated()) return false;
  MarkPresent(owner, *field);
  return true;
}

void Presence::MarkAbsent(const pb::Message& owner, const pb::FieldDescriptor& field) {
  present_.erase({&owner, field.number(), {}});
}

bool Presence::IsPresent(const pb::Message& owner, const pb::FieldDescriptor& field) const {
  return !present_.empty() && present_.contains({&owner, field.number(), {}});
}

void Presence::MarkNullElement(const pb::Message& owner, const pb::FieldDescriptor& field, std::string_view key) {
  null_elements_.insert({&owner, field.number(), std::string(key)});
}

void Presence::ClearNullElement(const pb::Message& owner, const pb::FieldDescriptor& field, std::string_view key) {
  if (!null_elements_.empty()) null_elements_.erase({&owner, field.number(), std::string(key)});
}

bool Presence::IsNullElement(const pb::Message& owner, const pb::FieldDescriptor& field, std::string_view key) const {
  return !null_elements_.empty() && null_elements_.contains({&owner, field.number(), std::string(key)});
}

void Presence::Clear() {
  present_.clear();
  null_elements_.clear();
}

}  // namespace platform::protojson
