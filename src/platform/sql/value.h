// Values that travel to the database as bound parameters, never as text of
// a statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/json/time.h"

namespace platform::sql {

using Time = platform::record::Time;

// std::monostate is SQL NULL. A zero Time is NULL too: a record's empty
// time is "no time", which the column stores as NULL.
using Value = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Time>;

template <class T>
Value ToValue(const T& v) {
  if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<int64_t>(v);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<uint64_t>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return std::string(v);
  } else if constexpr (std::is_convertible_v<T, const char*>) {
    return std::string(v);
  } else if constexpr (std::is_same_v<T, Time>) {
    return v.is_zero() ? Value{} : Value{v};
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return Value{};
  } else {
    static_assert(sizeof(T) == 0, "no SQL value for this type");
  }
}

template <class T>
Value ToValue(const std::optional<T>& v) {
  return v ? ToValue(*v) : Value{};
}

// One argument of a condition: a single value, or a list that expands into
// one placeholder per element ("in (?)" with [1,2,3] gives "in (?,?,?)").
struct Arg {
  std::vector<Value> values;
  bool list = false;

  Arg() : values{Value{}} {}
  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, Arg>) Arg(const T& v) {  // NOLINT: implicit on purpose, Where("x = ?", {5})
    if constexpr (requires {
                    typename T::value_type;
                    v.begin();
                  } &&
                  !std::is_same_v<T, std::string> && !std::is_same_v<T, std::string_view>) {
      list = true;
      values.reserve(v.size());
      for (const auto& e : v) values.push_back(ToValue(e));
    } else {
      values.push_back(ToValue(v));
    }
  }
  static Arg List(std::vector<Value> vs) {
    Arg a;
    a.values = std::move(vs);
    a.list = true;
    return a;
  }
};

}  // namespace platform::sql
