/*
 * Walks a message by its descriptor and appends compact JSON to the caller's string. Message
 * writes every field in order and sends each to Map, List or Singular; sub-messages, list elements
 * and map values lead back to Message. The Presence is asked only where the message itself cannot
 * tell: whether an empty list or map is there, and whether a message element is null. Those
 * lookups work by address and key text, so the message must be the same object that was marked.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/json/json.h"
#include "platform/protojson/protojson.h"
#include "platform/protojson/text.h"

namespace platform::protojson {

namespace {

namespace pb = google::protobuf;
using Cpp = pb::FieldDescriptor::CppType;

// Texts go to game servers and into answers that a browser shows: markup
// characters are escaped, and bytes outside UTF-8 cannot make the JSON invalid.
void AppendText(std::string_view s, std::string& out) { json::append_string(s, out, {.markup = true}); }

// Used for 32-bit and 64-bit integers only. The longest, -9223372036854775808, takes 20
// characters, so the buffer suffices and the result needs no error check.
template <class T>
void AppendNumber(T value, std::string& out) {
  char buffer[24];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

// A float keeps the digits of its own precision (0.1, not 0.10000000149).
void AppendFloat(float value, std::string& out) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) return void(out += "null");
  const float magnitude = std::fabs(value);
  char buffer[48];
  // Plain digits from 1e-6 up to below 1e21, an exponent outside: 0.5 stays "0.5", while 5e-7
  // becomes "5e-07". Zero is excluded from the test, as it would otherwise count as tiny.
  auto format = (magnitude != 0 && (magnitude >= 1e21f || magnitude < 1e-6f)) ? std::chars_format::scientific
                                                                              : std::chars_format::fixed;
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  // Should the chosen form not fit, the shortest form is written instead.
  if (r.ec != std::errc{}) r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

// Lives for one Write call and only appends to out, so text already there stays in front.
class Writer {
 public:
  Writer(const Presence& presence, std::string& out) : presence_(presence), out_(out) {}

  void Message(const pb::Message& message) {
    const auto* type = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    out_ += '{';
    for (int i = 0; i < type->field_count(); ++i) {
      const auto* field = type->field(i);
      if (i) out_ += ',';
      AppendText(field->name(), out_);
      out_ += ':';
      // Protobuf counts a map as repeated too; asked in the other order, maps would be written as
      // lists of entries.
      if (field->is_map())
        Map(message, *reflection, *field);
      else if (field->is_repeated())
        List(message, *reflection, *field);
      else
        Singular(message, *reflection, *field);
    }
    out_ += '}';
  }

 private:
  // Also writes map values, with the entry as the message and its value as the field.
  void Singular(const pb::Message& message, const pb::Reflection& reflection, const pb::FieldDescriptor& field) {
    switch (field.cpp_type()) {
      case Cpp::CPPTYPE_INT32:
        return AppendNumber(reflection.GetInt32(message, &field), out_);
      case Cpp::CPPTYPE_INT64:
        return AppendNumber(reflection.GetInt64(message, &field), out_);
      case Cpp::CPPTYPE_UINT32:
        return AppendNumber(reflection.GetUInt32(message, &field), out_);
      case Cpp::CPPTYPE_UINT64:
        return AppendNumber(reflection.GetUInt64(message, &field), out_);
      case Cpp::CPPTYPE_DOUBLE:
        return json::append_double(reflection.GetDouble(message, &field), out_);
      case Cpp::CPPTYPE_FLOAT:
        return AppendFloat(reflection.GetFloat(message, &field), out_);
      case Cpp::CPPTYPE_BOOL:
        out_ += reflection.GetBool(message, &field) ? "true" : "false";
        return;
      case Cpp::CPPTYPE_ENUM:
        return AppendNumber(reflection.GetEnumValue(message, &field), out_);
      case Cpp::CPPTYPE_STRING: {
        // The reference may point into scratch_, which the next text overwrites, so it is used up
        // at once.
        const auto& text = reflection.GetStringReference(message, &field, &scratch_);
        return field.type() == pb::FieldDescriptor::TYPE_BYTES ? AppendBase64(text, out_) : AppendText(text, out_);
      }
      case Cpp::CPPTYPE_MESSAGE:
        // An unset sub-message is null, while a set one without content is still written with all
        // its fields.
        if (!reflection.HasField(message, &field)) return void(out_ += "null");
        return Message(reflection.GetMessage(message, &field));
    }
  }

  // The counterpart of Singular for element i of a list; reflection has separate getters for
  // repeated fields.
  void Element(const pb::Message& message, const pb::Reflection& reflection, const pb::FieldDescriptor& field, int i) {
    switch (field.cpp_type()) {
      case Cpp::CPPTYPE_INT32:
        return AppendNumber(reflection.GetRepeatedInt32(message, &field, i), out_);
      case Cpp::CPPTYPE_INT64:
        return AppendNumber(reflection.GetRepeatedInt64(message, &field, i), out_);
      case Cpp::CPPTYPE_UINT32:
        return AppendNumber(reflection.GetRepeatedUInt32(message, &field, i), out_);
      case Cpp::CPPTYPE_UINT64:
        return AppendNumber(reflection.GetRepeatedUInt64(message, &field, i), out_);
      case Cpp::CPPTYPE_DOUBLE:
        return json::append_double(reflection.GetRepeatedDouble(message, &field, i), out_);
      case Cpp::CPPTYPE_FLOAT:
        return AppendFloat(reflection.GetRepeatedFloat(message, &field, i), out_);
      case Cpp::CPPTYPE_BOOL:
        out_ += reflection.GetRepeatedBool(message, &field, i) ? "true" : "false";
        return;
      case Cpp::CPPTYPE_ENUM:
        return AppendNumber(reflection.GetRepeatedEnumValue(message, &field, i), out_);
      case Cpp::CPPTYPE_STRING: {
        const auto& text = reflection.GetRepeatedStringReference(message, &field, i, &scratch_);
        return field.type() == pb::FieldDescriptor::TYPE_BYTES ? AppendBase64(text, out_) : AppendText(text, out_);
      }
      case Cpp::CPPTYPE_MESSAGE:
        // The index is turned into text just as the reader does when it sets the mark. Without
        // this test the empty message that holds the place of a null would be written as an
        // object.
        if (presence_.IsNullElement(message, field, std::to_string(i))) return void(out_ += "null");
        return Message(reflection.GetRepeatedMessage(message, &field, i));
    }
  }

  void List(const pb::Message& message, const pb::Reflection& reflection, const pb::FieldDescriptor& field) {
    const int size = reflection.FieldSize(message, &field);
    // The mark matters only for an empty list; one with elements is written whether marked or not.
    if (size == 0) return void(out_ += presence_.IsPresent(message, field) ? "[]" : "null");
    out_ += '[';
    for (int i = 0; i < size; ++i) {
      if (i) out_ += ',';
      Element(message, reflection, field, i);
    }
    out_ += ']';
  }

  // Must print a key exactly as the reader's Key does, because null marks are found by this text.
  static std::string KeyText(const pb::Message& entry, const pb::Reflection& reflection,
                             const pb::FieldDescriptor& key) {
    std::string text;
    switch (key.cpp_type()) {
      case Cpp::CPPTYPE_INT32:
        AppendNumber(reflection.GetInt32(entry, &key), text);
        break;
      case Cpp::CPPTYPE_INT64:
        AppendNumber(reflection.GetInt64(entry, &key), text);
        break;
      case Cpp::CPPTYPE_UINT32:
        AppendNumber(reflection.GetUInt32(entry, &key), text);
        break;
      case Cpp::CPPTYPE_UINT64:
        AppendNumber(reflection.GetUInt64(entry, &key), text);
        break;
      case Cpp::CPPTYPE_BOOL:
        text = reflection.GetBool(entry, &key) ? "true" : "false";
        break;
      default:
        text = reflection.GetString(entry, &key);
    }
    return text;
  }

  void Map(const pb::Message& message, const pb::Reflection& reflection, const pb::FieldDescriptor& field) {
    const int size = reflection.FieldSize(message, &field);
    if (size == 0) return void(out_ += presence_.IsPresent(message, field) ? "{}" : "null");
    const auto* key_field = field.message_type()->map_key();
    const auto* value_field = field.message_type()->map_value();
    // Holds pointers into the message, valid while it is not changed.
    std::vector<std::pair<std::string, const pb::Message*>> entries;
    entries.reserve(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) {
      const auto& entry = reflection.GetRepeatedMessage(message, &field, i);
      entries.emplace_back(KeyText(entry, *entry.GetReflection(), *key_field), &entry);
    }
    // Sorts by text, not by number: keys 2 and 10 come out as "10", "2". Being stable, it keeps
    // equal keys in the order they were added, so the last of a run is the later value.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out_ += '{';
    bool first = true;
    for (size_t i = 0; i < entries.size(); ++i) {
      // A key given twice keeps its later value, as the map itself does.
      if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
      // The index cannot decide on the comma, since entries may be skipped: for keys "7", "7", "9"
      // the first one written is at index 1.
      if (!first) out_ += ',';
      first = false;
      const auto& [key, entry] = entries[i];
      AppendText(key, out_);
      out_ += ':';
      if (value_field->cpp_type() == Cpp::CPPTYPE_MESSAGE && presence_.IsNullElement(message, field, key))
        out_ += "null";
      else
        Singular(*entry, *entry->GetReflection(), *value_field);
    }
    out_ += '}';
  }

  const Presence& presence_;
  std::string& out_;
  std::string scratch_;
};

}  // namespace

void Write(const pb::Message& message, const Presence& presence, std::string& out) {
  Writer(presence, out).Message(message);
}

std::string Write(const pb::Message& message, const Presence& presence) {
  std::string out;
  Write(message, presence, out);
  return out;
}

std::string Write(const pb::Message& message) {
  // Shared by all calls and never marked, so null message elements are also unknown here and are
  // written as objects.
  static const Presence kNone;
  return Write(message, kNone);
}

}  // namespace platform::protojson
