// Record descriptions. A record lists its fields once, in `kFields`; generic
// code reads that list to write JSON in field order, bind JSON and text input
// (keys matched without regard to case), build SQL and resolve search tags.
//
//   struct SysPost : Model, ControlBy {
//     std::string PostName;
//     static constexpr auto kFields = std::tuple_cat(Model::kFields, ControlBy::kFields,
//         std::tuple{field(&SysPost::PostName, "PostName", {.json = "postName"})});
//   };
//
// Fields of a base record keep their base member pointers; they apply to the
// derived record because the base is a sub-object of it.
#pragma once

#include <boost/json.hpp>
#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/json/time.h"
#include "platform/result/result.h"

namespace platform::record {

enum FieldFlag : unsigned {
  kKey = 1u << 0,             // primary key
  kAutoIncrement = 1u << 1,   // filled by the database on insert
  kEmbedded = 1u << 2,        // a record whose fields sit in the parent's object
  kSecret = 1u << 3,          // masked when written for display
  kNoJson = 1u << 4,          // never written to or read from JSON
  kNoColumn = 1u << 5,        // not stored in the record's table
  kCreatedAt = 1u << 6,       // set on insert
  kUpdatedAt = 1u << 7,       // set on insert and update
  kDeletedAt = 1u << 8,       // soft-delete marker
  kOmitEmpty = 1u << 9,       // left out of written JSON while it holds its zero value
  kJsonText = 1u << 10,       // stored in its column as the JSON text of the value
  kNullWhenEmpty = 1u << 11,  // written as null while it holds its zero value (an empty list)
  kExactForm = 1u << 12,      // its query, form or path key matches only as written, not regardless of case
};

struct Options {
  std::string_view json{};      // JSON key; empty: the field name
  std::string_view column{};    // SQL column; empty: snake case of the name
  std::string_view search{};    // search tag of a search record
  std::string_view form{};      // query or path parameter; empty: the JSON key
  std::string_view validate{};  // declarative rule, e.g. "required"
  std::string_view message{};   // reported when a rule fails, in place of the standard text
  unsigned flags = 0;
  // The column's definition where the record layer creates the table:
  // the longest text (or a width hint for a number; 0: none), the column
  // comment, and whether the column gets an index of its own.
  unsigned size = 0;
  std::string_view comment{};
  bool indexed = false;
};

template <class Owner, class T>
struct Field {
  using owner_type = Owner;
  using value_type = T;
  T Owner::*member;
  std::string_view name;
  Options options;

  constexpr std::string_view json_key() const { return options.json.empty() ? name : options.json; }
  constexpr std::string_view form_key() const { return options.form.empty() ? json_key() : options.form; }
  constexpr bool has(unsigned flag) const { return (options.flags & flag) != 0; }
  template <class R>
  T& of(R& record) const {
    return record.*member;
  }
  template <class R>
  const T& of(const R& record) const {
    return record.*member;
  }
};

template <class Owner, class T>
constexpr Field<Owner, T> field(T Owner::*member, std::string_view name, Options options = {}) {
  return {member, name, options};
}

// A field named by a literal, whose JSON key defaults to the name in lower
// camel case ("PostName" -> "postName", "UUID" -> "uuid", "DBName" ->
// "dbName"), so a description states each name once:
//   BRANDEL_FIELD(SysPost, PostName, {.validate = "required"})
template <size_t N>
struct FieldName {
  char text[N]{};
  constexpr FieldName(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <FieldName Name>
struct lower_camel_of {
  static constexpr auto value = [] {
    auto c = Name;
    constexpr size_t n = sizeof(Name.text) - 1;
    auto upper = [&](size_t i) { return c.text[i] >= 'A' && c.text[i] <= 'Z'; };
    // The leading capitals, but the last of them when a lower-case letter
    // follows it (the start of the next word).
    for (size_t i = 0; i < n && upper(i); ++i) {
      if (i > 0 && i + 1 < n && !upper(i + 1) && c.text[i + 1] >= 'a' && c.text[i + 1] <= 'z') break;
      c.text[i] = static_cast<char>(c.text[i] - 'A' + 'a');
    }
    return c;
  }();
};

template <FieldName Name, class Owner, class T>
constexpr Field<Owner, T> named(T Owner::*member, Options options = {}) {
  if (options.json.empty()) options.json = lower_camel_of<Name>::value.view();
  return {member, Name.view(), options};
}

#define BRANDEL_FIELD(Type, Member, ...) ::platform::record::named<#Member>(&Type::Member __VA_OPT__(, ) __VA_ARGS__)

template <class T>
concept Record = requires {
  T::kFields;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class T>
struct is_map<std::map<std::string, T>> : std::true_type {};

// Calls f(field) for every field of record type R, in declaration order.
template <Record R, class F>
constexpr void for_each_field(F&& f) {
  std::apply([&](const auto&... fs) { (f(fs), ...); }, R::kFields);
}

// "PostName" -> "post_name", "DBName" -> "db_name", "UserID" -> "user_id".
std::string snake_case(std::string_view name);

// The SQL column of a field.
template <class F>
std::string column_of(const F& f) {
  return f.options.column.empty() ? snake_case(f.name) : std::string(f.options.column);
}

bool iequals(std::string_view a, std::string_view b);

// Looks a key up in an object: an exact match first, then one without
// regard to case.
const boost::json::value* find_key(const boost::json::object& object, std::string_view key);

// ---------------------------------------------------------------- text limits

// At most `max_chars` UTF-8 characters of `text`, cut at a character boundary.
std::string_view cut_to_chars(std::string_view text, size_t max_chars);

// The longest prefix of at most `max_bytes` bytes that ends at a UTF-8
// character boundary.
std::string_view cut_to_bytes(std::string_view text, size_t max_bytes);

// Cuts every stored text field with a declared `size` to that many
// characters, so that a database in strict mode (or PostgreSQL) takes the
// row instead of refusing it whole.
template <Record R>
void cut_to_sizes(R& record) {
  for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if constexpr (Record<V>) {
      if (f.has(kEmbedded)) cut_to_sizes(f.of(record));
    } else if constexpr (std::is_same_v<V, std::string>) {
      if (f.options.size == 0 || f.has(kNoColumn)) return;
      std::string& text = f.of(record);
      text.resize(cut_to_chars(text, f.options.size).size());
    }
  });
}

// ---------------------------------------------------------------- zero test

template <class T>
bool is_zero(const T& v) {
  if constexpr (Record<T>) {
    bool zero = true;
    for_each_field<T>([&](const auto& f) { zero = zero && is_zero(f.of(v)); });
    return zero;
  } else if constexpr (is_optional<T>::value) {
    return !v.has_value();
  } else if constexpr (is_vector<T>::value || is_map<T>::value) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, Time>) {
    return v.is_zero();
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    return v.is_null();
  } else {
    return v == T{};
  }
}

// ---------------------------------------------------------------- writing

struct WriteOptions {
  bool mask_secrets = false;  // secrets become "******" (empty stays empty)
};

template <class T>
boost::json::value to_json(const T& v, const WriteOptions& o = {});

namespace detail {
inline boost::json::value mask(const std::string& s) { return s.empty() ? "" : "******"; }

template <class R>
void write_fields(const R& record, boost::json::object& out, const WriteOptions& o) {
  for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if (f.has(kNoJson)) return;
    const V& value = f.of(record);
    if constexpr (Record<V>) {
      if (f.has(kEmbedded)) return write_fields(value, out, o);
    }
    if (f.has(kOmitEmpty) && is_zero(value)) return;
    if (f.has(kNullWhenEmpty) && is_zero(value)) {
      out[f.json_key()] = nullptr;
      return;
    }
    if (o.mask_secrets && f.has(kSecret)) {
      if constexpr (std::is_same_v<V, std::string>) {
        out[f.json_key()] = mask(value);
        return;
      } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
        boost::json::array a;
        for (const auto& s : value) a.push_back(mask(s));
        out[f.json_key()] = std::move(a);
        return;
      }
    }
    out[f.json_key()] = to_json(value, o);
  });
}
}  // namespace detail

template <class T>
boost::json::value to_json(const T& v, const WriteOptions& o) {
  if constexpr (Record<T>) {
    boost::json::object out;
    detail::write_fields(v, out, o);
    return out;
  } else if constexpr (is_optional<T>::value) {
    return v ? to_json(*v, o) : boost::json::value(nullptr);
  } else if constexpr (is_vector<T>::value) {
    boost::json::array a;
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(to_json(e, o));
    return a;
  } else if constexpr (is_map<T>::value) {
    boost::json::object out;
    for (const auto& [k, e] : v) out[k] = to_json(e, o);
    return out;
  } else if constexpr (std::is_same_v<T, Time>) {
    return boost::json::value(v.to_rfc3339());
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    return v;
  } else if constexpr (std::is_enum_v<T>) {
    return boost::json::value(static_cast<std::underlying_type_t<T>>(v));
  } else {
    return boost::json::value(v);
  }
}

// ---------------------------------------------------------------- reading

// A list as the answers write it: null when it holds nothing, as the
// console expects of an empty list.
template <class T>
boost::json::value list_or_null(const std::vector<T>& rows, const WriteOptions& o = {}) {
  return rows.empty() ? boost::json::value(nullptr) : to_json(rows, o);
}

struct ReadOptions {
  // Weak typing converts between texts, numbers and switches ("8000" into a
  // number, 1 into a switch), as settings files need; strict typing refuses.
  bool weak = false;
};

using ReadResult = Result<void>;

// Reads a plain value (number, switch, text, time) from its text form, as
// query strings and path parameters carry it.
template <class T>
ReadResult from_text(std::string_view text, T& out);

template <class T>
ReadResult from_json(const boost::json::value& v, T& out, const ReadOptions& o = {});

namespace detail {
ReadResult read_int(const boost::json::value& v, int64_t& out, bool weak);
ReadResult read_uint(const boost::json::value& v, uint64_t& out, bool weak);
ReadResult read_double(const boost::json::value& v, double& out, bool weak);
ReadResult read_bool(const boost::json::value& v, bool& out, bool weak);
ReadResult read_string(const boost::json::value& v, std::string& out, bool weak);
ReadResult read_time(const boost::json::value& v, Time& out);
ReadResult text_int(std::string_view t, int64_t& out);
ReadResult text_uint(std::string_view t, uint64_t& out);
ReadResult text_double(std::string_view t, double& out);
ReadResult text_bool(std::string_view t, bool& out);

template <class T>
ReadResult narrow(int64_t wide, T& out) {
  if (wide < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      (wide > 0 && static_cast<uint64_t>(wide) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
    return std::unexpected("number out of range");
  out = static_cast<T>(wide);
  return {};
}
template <class T>
ReadResult narrow_u(uint64_t wide, T& out) {
  if (wide > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::unexpected("number out of range");
  out = static_cast<T>(wide);
  return {};
}

template <class R>
ReadResult read_fields(const boost::json::object& in, R& record, const ReadOptions& o) {
  ReadResult first;
  for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if (f.has(kNoJson)) return;
    ReadResult r;
    if constexpr (Record<V>) {
      if (f.has(kEmbedded)) {
        r = read_fields(in, f.of(record), o);
        if (!r && first) first = r;
        return;
      }
    }
    const boost::json::value* v = find_key(in, f.json_key());
    if (!v) return;
    r = from_json(*v, f.of(record), o);
    if (!r && first) first = std::unexpected(std::string(f.json_key()) + ": " + r.error().text);
  });
  return first;
}
}  // namespace detail

template <class T>
ReadResult from_json(const boost::json::value& v, T& out, const ReadOptions& o) {
  if constexpr (Record<T>) {
    if (v.is_null()) return {};
    if (!v.is_object()) return std::unexpected("expected an object");
    return detail::read_fields(v.get_object(), out, o);
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    if (!out) out.emplace();
    return from_json(v, *out, o);
  } else if constexpr (is_vector<T>::value) {
    if (v.is_null()) {
      out.clear();
      return {};
    }
    if (!v.is_array()) return std::unexpected("expected a list");
    T next;
    for (const auto& e : v.get_array()) {
      typename T::value_type item{};
      if (auto r = from_json(e, item, o); !r) return r;
      next.push_back(std::move(item));
    }
    out = std::move(next);
    return {};
  } else if constexpr (is_map<T>::value) {
    if (v.is_null()) {
      out.clear();
      return {};
    }
    if (!v.is_object()) return std::unexpected("expected an object");
    ReadResult first;
    for (const auto& [k, e] : v.get_object()) {
      auto& item = out[std::string(k)];
      if (auto r = from_json(e, item, o); !r && first) first = r;
    }
    return first;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return detail::read_string(v, out, o.weak);
  } else if constexpr (std::is_same_v<T, bool>) {
    return detail::read_bool(v, out, o.weak);
  } else if constexpr (std::is_same_v<T, Time>) {
    return detail::read_time(v, out);
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    out = v;
    return {};
  } else if constexpr (std::is_floating_point_v<T>) {
    double d = 0;
    auto r = detail::read_double(v, d, o.weak);
    if (r) out = static_cast<T>(d);
    return r;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    int64_t wide = 0;
    if (auto r = detail::read_int(v, wide, o.weak); !r) return r;
    return detail::narrow(wide, out);
  } else if constexpr (std::is_integral_v<T>) {
    uint64_t wide = 0;
    if (auto r = detail::read_uint(v, wide, o.weak); !r) return r;
    return detail::narrow_u(wide, out);
  } else if constexpr (std::is_enum_v<T>) {
    // By its number; an open enumeration takes any number that fits.
    std::underlying_type_t<T> n{};
    if (auto r = from_json(v, n, o); !r) return r;
    out = static_cast<T>(n);
    return {};
  } else {
    static_assert(sizeof(T) == 0, "no JSON reading for this type");
  }
}

template <class T>
ReadResult from_text(std::string_view text, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = std::string(text);
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    return detail::text_bool(text, out);
  } else if constexpr (std::is_same_v<T, Time>) {
    return detail::read_time(boost::json::value(text), out);
  } else if constexpr (std::is_floating_point_v<T>) {
    double d = 0;
    auto r = detail::text_double(text, d);
    if (r) out = static_cast<T>(d);
    return r;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    int64_t wide = 0;
    if (auto r = detail::text_int(text, wide); !r) return r;
    return detail::narrow(wide, out);
  } else if constexpr (std::is_integral_v<T>) {
    uint64_t wide = 0;
    if (auto r = detail::text_uint(text, wide); !r) return r;
    return detail::narrow_u(wide, out);
  } else if constexpr (is_optional<T>::value) {
    typename T::value_type v{};
    auto r = from_text(text, v);
    if (r) out = std::move(v);
    return r;
  } else {
    return std::unexpected("not a plain value");
  }
}

}  // namespace platform::record
