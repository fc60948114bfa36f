// The data a template reads: a small tree of null, switches, whole numbers
// (signed and unsigned 64-bit), doubles, texts, lists and objects.
//
// An object is either a map (a missing key reads as "no value") or a record
// (a missing field is an execution error, so that a misspelt field in an
// operator's template is reported instead of printing nothing). Records are
// built from their description with the record's field names as keys, the
// names a template writes: `{{.TBName}}`, not `{{.tableName}}`.
#pragma once

#include <boost/json/value.hpp>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/record.h"

namespace platform::text_template {

class Value;
using List = std::vector<Value>;

class Object {
 public:
  enum class Kind { kMap, kRecord };
  using Entry = std::pair<std::string, Value>;

  explicit Object(Kind kind = Kind::kMap);
  // A map with these entries, in this order.
  Object(std::initializer_list<Entry> entries);

  Kind kind() const { return kind_; }
  bool is_record() const { return kind_ == Kind::kRecord; }

  // Stores value under key; a key already present keeps its place.
  void set(std::string key, Value value);
  const Value* find(std::string_view key) const;

  size_t size() const;
  bool empty() const;
  // Entries in the order they were set.
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  Kind kind_;
  std::vector<Entry> entries_;
};

class Value {
 public:
  enum class Type { kNull, kBool, kInt, kUint, kDouble, kString, kList, kObject };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  template <std::integral I>
  requires(!std::same_as<I, bool>) Value(I i) {
    if constexpr (std::is_signed_v<I>)
      data_ = static_cast<int64_t>(i);
    else
      data_ = static_cast<uint64_t>(i);
  }
  Value(double d) : data_(d) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(List l) : data_(std::move(l)) {}
  Value(Object o) : data_(std::move(o)) {}

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::kNull; }

  // The held alternative, or nullptr when the value holds another type.
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&data_);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&data_);
  }

 private:
  std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, List, Object> data_;
};

inline size_t Object::size() const { return entries_.size(); }
inline bool Object::empty() const { return entries_.empty(); }

// A JSON value as a tree: objects become maps in their stored order.
Value from_json(const boost::json::value& json);

// A described record, or any value a record field may hold (texts, numbers,
// switches, times, optionals, lists, maps of texts, JSON values), as a tree.
// Embedded records lend their fields to the parent object; times read as
// their RFC 3339 text; an empty optional is null.
template <class T>
Value to_value(const T& v);

namespace detail {
template <class R>
void add_fields(const R& record, Object& out) {
  record::for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if constexpr (record::Record<V>) {
      if (f.has(record::kEmbedded)) return add_fields(f.of(record), out);
    }
    out.set(std::string(f.name), to_value(f.of(record)));
  });
}
}  // namespace detail

template <class T>
Value to_value(const T& v) {
  if constexpr (record::Record<T>) {
    Object out(Object::Kind::kRecord);
    detail::add_fields(v, out);
    return out;
  } else if constexpr (record::is_optional<T>::value) {
    return v ? to_value(*v) : Value();
  } else if constexpr (record::is_vector<T>::value) {
    List out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(to_value(e));
    return out;
  } else if constexpr (record::is_map<T>::value) {
    Object out;
    for (const auto& [k, e] : v) out.set(k, to_value(e));
    return out;
  } else if constexpr (std::is_same_v<T, record::Time>) {
    return v.to_rfc3339();
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    return from_json(v);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<std::underlying_type_t<T>>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(v);
  } else {
    return Value(v);
  }
}

}  // namespace platform::text_template
