/*
 * Parses the whole text into a JSON tree, then walks the tree by the message's descriptor and
 * fills the message through protobuf reflection. Object finds the field for each member and hands
 * it to Map, List, Scalar or, for a sub-message, back to itself. Every step returns false on
 * failure, after Fail has turned the current path into the error text, and the walk stops there.
 * Marks for empty lists, empty maps and null elements go into the Presence during the same walk,
 * under the keys that the writer looks up later.
 */
#include <boost/json.hpp>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/json/json.h"
#include "platform/protojson/protojson.h"
#include "platform/protojson/text.h"

namespace platform::protojson {

namespace {

namespace pb = google::protobuf;
namespace bj = boost::json;
using Cpp = pb::FieldDescriptor::CppType;

// Folds only A to Z, whatever the locale; other bytes must be equal.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The exact name first, then one that differs only in case.
const pb::FieldDescriptor* FindField(const pb::Descriptor& type, std::string_view name) {
  // The exact pass covers all fields before case is ignored: with fields "ID" and "id", a member
  // "id" must not land in "ID" because that is declared first.
  for (int i = 0; i < type.field_count(); ++i)
    if (type.field(i)->name() == name) return type.field(i);
  for (int i = 0; i < type.field_count(); ++i)
    if (SameIgnoringCase(type.field(i)->name(), name)) return type.field(i);
  return nullptr;
}

// Keeps a wrong kind of number apart from a too large one, so that Integer can word the two errors
// differently.
enum class Fit { kOk, kNotInteger, kOutOfRange };

// The parser yields int64 where the number fits, uint64 above that, and double for the rest, so
// both integer kinds are checked against the range of T. On any result but kOk, out is left
// untouched.
template <class T>
Fit ToInteger(const bj::value& v, T& out) {
  if (v.is_int64()) {
    const int64_t i = v.get_int64();
    // For an unsigned T the minimum is 0, so -1 stops here and never reaches the unsigned
    // comparison below.
    if (i < static_cast<int64_t>(std::numeric_limits<T>::min())) return Fit::kOutOfRange;
    // Compared as unsigned because the maximum of uint64 does not fit int64. For uint32,
    // 4294967296 exceeds 4294967295 and is out of range.
    if (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      return Fit::kOutOfRange;
    out = static_cast<T>(i);
    return Fit::kOk;
  }
  if (v.is_uint64()) {
    const uint64_t u = v.get_uint64();
    if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return Fit::kOutOfRange;
    out = static_cast<T>(u);
    return Fit::kOk;
  }
  // A double here was written with a fraction or an exponent, or is beyond
  // every 64-bit integer.
  return Fit::kNotInteger;
}

// The whole text must be the number: "12a" stops early and fails, " 1" and "+1" are not accepted,
// nor is "-1" for an unsigned T. Leading zeros pass, so "007" gives 7.
template <class T>
bool KeyFromText(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, out);
  return !text.empty() && r.ec == std::errc{} && r.ptr == end;
}

// One step of the path to the value being read, for error messages.
struct Step {
  // One of three kinds: a field when the pointer is set, a map key when is_key is true, else a
  // list index. The key is only a view, so its text must outlive the step.
  const pb::FieldDescriptor* field = nullptr;
  int index = -1;
  std::string_view key;
  bool is_key = false;
};

// Serves one Read: it holds the path to the current value and the last error, and it writes marks
// into the caller's Presence.
class Reader {
 public:
  explicit Reader(Presence& presence) : presence_(presence) {}

  const std::string& error() const { return error_; }

  // Adds to the message without clearing it. Two members whose names differ only in case can reach
  // the same field; they are applied in turn.
  bool Object(const bj::value& v, pb::Message& message) {
    if (!v.is_object()) return Fail("expected an object");
    const auto* type = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    for (const auto& member : v.get_object()) {
      const auto* field = FindField(*type, member.key());
      if (!field) continue;
      path_.push_back({.field = field});
      const bool ok = Field(member.value(), message, *reflection, *field);
      // Popping before the failure check is fine, since Fail has already copied the path into the
      // error text.
      path_.pop_back();
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool Field(const bj::value& v, pb::Message& message, const pb::Reflection& reflection,
             const pb::FieldDescriptor& field) {
    // A map field is also a repeated field to protobuf, so this test has to come first.
    if (field.is_map()) return Map(v, message, reflection, field);
    if (field.is_repeated()) return List(v, message, reflection, field);
    if (v.is_null()) {
      // Undoes a sub-message that another spelling of the same name may have created. A scalar
      // simply keeps what it has.
      if (field.cpp_type() == Cpp::CPPTYPE_MESSAGE) reflection.ClearField(&message, &field);
      return true;
    }
    // MutableMessage creates the sub-message even for {}, which keeps {} distinct from null.
    if (field.cpp_type() == Cpp::CPPTYPE_MESSAGE) return Object(v, *reflection.MutableMessage(&message, &field));
    return Scalar(v, message, reflection, field, false);
  }

  bool List(const bj::value& v, pb::Message& message, const pb::Reflection& reflection,
            const pb::FieldDescriptor& field) {
    // A second spelling of the name replaces the list rather than extending it.
    reflection.ClearField(&message, &field);
    if (v.is_null()) {
      presence_.MarkAbsent(message, field);
      return true;
    }
    if (!v.is_array()) return Fail("expected a list");
    presence_.MarkPresent(message, field);
    const auto& array = v.get_array();
    for (size_t i = 0; i < array.size(); ++i) {
      const auto& element = array[i];
      path_.push_back({.index = static_cast<int>(i)});
      bool ok = true;
      if (field.cpp_type() == Cpp::CPPTYPE_MESSAGE) {
        // A null element gets an empty message too, so that position i in the JSON stays position
        // i in the field; the mark tells it from {}.
        auto* added = reflection.AddMessage(&message, &field);
        if (element.is_null()) {
          presence_.MarkNullElement(message, field, std::to_string(i));
        } else {
          // An earlier spelling of this field may have marked the same index. With [null] followed
          // by [{}], a mark left on "0" would have the new element written as null.
          presence_.ClearNullElement(message, field, std::to_string(i));
          ok = Object(element, *added);
        }
      } else if (element.is_null()) {
        // There is no mark for null scalars: [1,null,3] becomes 1, 0, 3 and is written back that
        // way, with the later positions kept.
        AddZero(message, reflection, field);
      } else {
        ok = Scalar(element, message, reflection, field, true);
      }
      path_.pop_back();
      if (!ok) return false;
    }
    return true;
  }

  // Entries are appended as messages of the map's entry type. Unlike List, a non-null value leaves
  // existing entries in place, so two spellings of the field add up.
  bool Map(const bj::value& v, pb::Message& message, const pb::Reflection& reflection,
           const pb::FieldDescriptor& field) {
    if (v.is_null()) {
      reflection.ClearField(&message, &field);
      presence_.MarkAbsent(message, field);
      return true;
    }
    if (!v.is_object()) return Fail("expected an object");
    presence_.MarkPresent(message, field);
    const auto* key_field = field.message_type()->map_key();
    const auto* value_field = field.message_type()->map_value();
    for (const auto& member : v.get_object()) {
      path_.push_back({.key = member.key(), .is_key = true});
      // No search for an equal key is made: "7" and "07" add two entries with key 7, of which the
      // writer keeps the later.
      auto* entry = reflection.AddMessage(&message, &field);
      const auto* entry_reflection = entry->GetReflection();
      std::string key;
      bool ok = Key(member.key(), *entry, *entry_reflection, *key_field, key);
      if (ok && value_field->cpp_type() == Cpp::CPPTYPE_MESSAGE) {
        if (member.value().is_null()) {
          // Marked under the normalized key, not the member's own text, because the writer looks
          // the mark up by the key it prints.
          presence_.MarkNullElement(message, field, key);
        } else {
          // With "7": null followed by "07": {}, both keys are "7"; the later value must drop the
          // earlier mark.
          presence_.ClearNullElement(message, field, key);
          // The local key lives until the end of this round, past the pop below, so the view stays
          // valid.
          path_.back().key = key;
          ok = Object(member.value(), *entry_reflection->MutableMessage(entry, value_field));
        }
      } else if (ok && !member.value().is_null()) {
        // For a null scalar the entry keeps its default value, so it is written back as zero,
        // false or an empty text.
        ok = Scalar(member.value(), *entry, *entry_reflection, *value_field, false);
      }
      path_.pop_back();
      if (!ok) return false;
    }
    return true;
  }

  // Sets the entry's key; `text` gets the key as the writer writes it.
  bool Key(std::string_view name, pb::Message& entry, const pb::Reflection& reflection, const pb::FieldDescriptor& key,
           std::string& text) {
    // The first argument only fixes the integer type and serves as the buffer for the parsed
    // value; the second is the matching reflection setter.
    const auto decimal = [&]<class T>(T value, auto set) {
      if (!KeyFromText(name, value)) return Fail(std::string("map key is not a decimal ") + key.cpp_type_name());
      (reflection.*set)(&entry, &key, value);
      // Printed from the number, not copied from the name: "007" becomes "7".
      text = std::to_string(value);
      return true;
    };
    switch (key.cpp_type()) {
      case Cpp::CPPTYPE_INT32:
        return decimal(int32_t{}, &pb::Reflection::SetInt32);
      case Cpp::CPPTYPE_INT64:
        return decimal(int64_t{}, &pb::Reflection::SetInt64);
      case Cpp::CPPTYPE_UINT32:
        return decimal(uint32_t{}, &pb::Reflection::SetUInt32);
      case Cpp::CPPTYPE_UINT64:
        return decimal(uint64_t{}, &pb::Reflection::SetUInt64);
      case Cpp::CPPTYPE_BOOL:
        if (name != "true" && name != "false") return Fail("map key is not true or false");
        reflection.SetBool(&entry, &key, name == "true");
        text = name;
        return true;
      // Protobuf allows only integers, bool and string as map keys, so this is the string case.
      default:
        reflection.SetString(&entry, &key, std::string(name));
        text = name;
        return true;
    }
  }

  // Checks the range before touching the message, so a refused number neither sets nor appends
  // anything. The caller picks T and a setter and adder of the same type; add selects between
  // them.
  template <class T, class Setter, class Adder>
  bool Integer(const bj::value& v, pb::Message& message, const pb::Reflection& reflection,
               const pb::FieldDescriptor& field, bool add, Setter set, Adder append) {
    T value{};
    switch (ToInteger(v, value)) {
      case Fit::kNotInteger:
        return Fail(field.cpp_type() == Cpp::CPPTYPE_ENUM ? "expected an enumeration number" : "expected an integer");
      case Fit::kOutOfRange:
        return Fail(std::string("integer out of range for ") + field.cpp_type_name());
      case Fit::kOk:
        break;
    }
    if (add)
      (reflection.*append)(&message, &field, value);
    else
      (reflection.*set)(&message, &field, value);
    return true;
  }

  // Takes integers as well as fractions; digits beyond the precision of T are rounded away.
  template <class T, class Setter, class Adder>
  bool Floating(const bj::value& v, pb::Message& message, const pb::Reflection& reflection,
                const pb::FieldDescriptor& field, bool add, Setter set, Adder append) {
    if (!v.is_number()) return Fail("expected a number");
    const double d = v.to_number<double>();
    // Checked before the cast, as converting a double beyond the range of float is undefined.
    // 3.5e38 is refused for a float, whose largest value is about 3.4e38, but accepted for a
    // double.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
      return Fail(std::string("number out of range for ") + field.cpp_type_name());
    if (add)
      (reflection.*append)(&message, &field, static_cast<T>(d));
    else
      (reflection.*set)(&message, &field, static_cast<T>(d));
    return true;
  }

  // Stores one value that is neither null nor a message: appended to a list when add is true, else
  // set, also for the value of a map entry.
  bool Scalar(const bj::value& v, pb::Message& message, const pb::Reflection& reflection,
              const pb::FieldDescriptor& field, bool add) {
    using R = pb::Reflection;
    switch (field.cpp_type()) {
      case Cpp::CPPTYPE_INT32:
        return Integer<int32_t>(v, message, reflection, field, add, &R::SetInt32, &R::AddInt32);
      case Cpp::CPPTYPE_INT64:
        return Integer<int64_t>(v, message, reflection, field, add, &R::SetInt64, &R::AddInt64);
      case Cpp::CPPTYPE_UINT32:
        return Integer<uint32_t>(v, message, reflection, field, add, &R::SetUInt32, &R::AddUInt32);
      case Cpp::CPPTYPE_UINT64:
        return Integer<uint64_t>(v, message, reflection, field, add, &R::SetUInt64, &R::AddUInt64);
      case Cpp::CPPTYPE_ENUM:
        // Any number of the enumeration's width, named or not.
        return Integer<int32_t>(v, message, reflection, field, add, &R::SetEnumValue, &R::AddEnumValue);
      case Cpp::CPPTYPE_DOUBLE:
        return Floating<double>(v, message, reflection, field, add, &R::SetDouble, &R::AddDouble);
      case Cpp::CPPTYPE_FLOAT:
        return Floating<float>(v, message, reflection, field, add, &R::SetFloat, &R::AddFloat);
      case Cpp::CPPTYPE_BOOL:
        if (!v.is_bool()) return Fail("expected true or false");
        add ? reflection.AddBool(&message, &field, v.get_bool()) : reflection.SetBool(&message, &field, v.get_bool());
        return true;
      case Cpp::CPPTYPE_STRING: {
        if (!v.is_string()) return Fail("expected a string");
        std::string text(v.get_string());
        // Protobuf gives string and bytes the same C++ type; only the declared type tells that the
        // text is base64.
        if (field.type() == pb::FieldDescriptor::TYPE_BYTES) {
          auto bytes = DecodeBase64(text);
          if (!bytes) return Fail("expected base64 text");
          text = std::move(*bytes);
        }
        add ? reflection.AddString(&message, &field, std::move(text))
            : reflection.SetString(&message, &field, std::move(text));
        return true;
      }
      // Callers send messages to Object instead.
      case Cpp::CPPTYPE_MESSAGE:
        break;
    }
    return Fail("unsupported field type");
  }

  // The message case does nothing because List adds the element for a null message itself.
  void AddZero(pb::Message& message, const pb::Reflection& reflection, const pb::FieldDescriptor& field) {
    switch (field.cpp_type()) {
      case Cpp::CPPTYPE_INT32:
        return reflection.AddInt32(&message, &field, 0);
      case Cpp::CPPTYPE_INT64:
        return reflection.AddInt64(&message, &field, 0);
      case Cpp::CPPTYPE_UINT32:
        return reflection.AddUInt32(&message, &field, 0);
      case Cpp::CPPTYPE_UINT64:
        return reflection.AddUInt64(&message, &field, 0);
      case Cpp::CPPTYPE_ENUM:
        return reflection.AddEnumValue(&message, &field, 0);
      case Cpp::CPPTYPE_DOUBLE:
        return reflection.AddDouble(&message, &field, 0);
      case Cpp::CPPTYPE_FLOAT:
        return reflection.AddFloat(&message, &field, 0);
      case Cpp::CPPTYPE_BOOL:
        return reflection.AddBool(&message, &field, false);
      case Cpp::CPPTYPE_STRING:
        return reflection.AddString(&message, &field, std::string());
      case Cpp::CPPTYPE_MESSAGE:
        return;
    }
  }

  // Always returns false, so a caller can return its result directly. Only names after the first
  // part take a dot: fields Base and Items, index 2 and field ID give "Base.Items[2].ID". With an
  // empty path, at the top value, the text stands alone.
  bool Fail(std::string what) {
    std::string path;
    for (const auto& step : path_) {
      if (step.field) {
        if (!path.empty()) path += '.';
        path += step.field->name();
      } else if (step.is_key) {
        path += '[' + Excerpt(step.key) + ']';
      } else {
        path += '[' + std::to_string(step.index) + ']';
      }
    }
    error_ = path.empty() ? std::move(what) : path + ": " + what;
    return false;
  }

  Presence& presence_;
  std::vector<Step> path_;
  std::string error_;
};

}  // namespace

Result<bool> Read(std::string_view text, pb::Message& message, Presence& presence) {
  message.Clear();
  // Marks go together with the message: an address from the old content may be used again for a
  // new part.
  presence.Clear();
  // Small inputs are parsed within this stack block; larger ones continue on the heap. The block
  // and the resource are declared before the parser and the value, so they outlive both.
  unsigned char first_block[4096];
  bj::monotonic_resource memory(first_block, sizeof first_block);
  bj::parse_options options;
  options.max_depth = kMaxDepth;
  bj::stream_parser parser(&memory, options);
  bj::error_code ec;
  // write refuses anything but white space after the value.
  const size_t used = parser.write(text.data(), text.size(), ec);
  // Text that ends too early, such as an empty one or "{", is no error to write; only finish
  // reports it.
  if (!ec) parser.finish(ec);
  if (ec) return std::unexpected("json: " + ec.message() + " at " + json::line_column(text, used));
  const bj::value value = parser.release();
  // Message and presence are already empty here.
  if (value.is_null()) return false;
  Reader reader(presence);
  if (!reader.Object(value, message)) {
    // A message read halfway is not handed out, and its marks must not outlive its parts.
    message.Clear();
    presence.Clear();
    return std::unexpected(reader.error());
  }
  return true;
}

}  // namespace platform::protojson
