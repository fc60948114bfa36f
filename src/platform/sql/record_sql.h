// How a record description (platform/json/record.h) maps onto a table:
// which fields are columns, which column is the key, which are the create,
// update and soft-delete times, and how a row fills a record: leniently
// (ReadRecord) or strictly (ScanRecord).
//
// A column is a field of a plain type (number, switch, text, time, or an
// optional of one) without kNoColumn; the fields of a kEmbedded record are
// the parent's own columns. Other fields (lists, maps, nested records) are
// not stored in the record's table.
#pragma once

#include <charconv>
#include <cstddef>
#include <expected>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/record.h"
#include "platform/result/result.h"
#include "platform/sql/dialect.h"
#include "platform/sql/query.h"
#include "platform/sql/row.h"
#include "platform/sql/value.h"

namespace platform::sql {

namespace detail {
template <class V>
constexpr bool is_column_type() {
  using namespace platform::record;
  if constexpr (is_optional<V>::value)
    return is_column_type<typename V::value_type>();
  else
    return std::is_arithmetic_v<V> || std::is_same_v<V, std::string> || std::is_same_v<V, Time>;
}
}  // namespace detail

// Calls fn(field, value) for every column of `record`, in description order.
template <platform::record::Record R, class Fn>
void ForEachColumn(R& record, Fn&& fn) {
  using namespace platform::record;
  for_each_field<std::remove_const_t<R>>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if (f.has(kNoColumn)) return;
    if constexpr (Record<V>) {
      if (f.has(kEmbedded)) ForEachColumn(f.of(record), fn);
    } else if constexpr (detail::is_column_type<V>()) {
      fn(f, f.of(record));
    }
  });
}

// The table-facing facts of a record kind, worked out once per kind.
struct Shape {
  std::vector<std::string> columns;
  std::string key;  // empty when the record has no key field
  bool auto_increment = false;
  std::string created_at, updated_at, deleted_at;  // empty when absent
};

template <platform::record::Record R>
const Shape& ShapeOf() {
  static const Shape shape = [] {
    using namespace platform::record;
    Shape s;
    R probe{};
    ForEachColumn(probe, [&](const auto& f, auto&) {
      std::string col = column_of(f);
      if (f.has(kKey) && s.key.empty()) {
        s.key = col;
        s.auto_increment = f.has(kAutoIncrement);
      }
      if (f.has(kCreatedAt)) s.created_at = col;
      if (f.has(kUpdatedAt)) s.updated_at = col;
      if (f.has(kDeletedAt)) s.deleted_at = col;
      s.columns.push_back(std::move(col));
    });
    return s;
  }();
  return shape;
}

// A query on `table` whose key and soft-delete column are those of R.
template <platform::record::Record R>
Query From(Dialect dialect, std::string table) {
  const Shape& s = ShapeOf<R>();
  Query q(dialect);
  q.SetTable(std::move(table)).SetKey(s.key).SetSoftDelete(s.deleted_at);
  return q;
}

// Reads column `i` of `row` into a field of type V.
template <class V>
void ReadColumn(const Row& row, std::size_t i, V& out) {
  using namespace platform::record;
  if constexpr (is_optional<V>::value) {
    if (row.IsNull(i)) {
      out.reset();
    } else {
      typename V::value_type v{};
      ReadColumn(row, i, v);
      out = std::move(v);
    }
  } else if (row.IsNull(i)) {
    out = V{};
  } else if constexpr (std::is_same_v<V, bool>) {
    out = row.Int(i) != 0;
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
    out = static_cast<V>(row.Int(i));
  } else if constexpr (std::is_integral_v<V>) {
    out = static_cast<V>(row.Uint(i));
  } else if constexpr (std::is_floating_point_v<V>) {
    out = static_cast<V>(row.Double(i));
  } else if constexpr (std::is_same_v<V, std::string>) {
    out = row.Text(i);
  } else if constexpr (std::is_same_v<V, Time>) {
    out = row.TimeAt(i);
  }
}

// Fills `record` from a row whose columns are ShapeOf<R>().columns in order.
template <platform::record::Record R>
void ReadRecord(const Row& row, R& record) {
  std::size_t i = 0;
  ForEachColumn(record, [&](const auto&, auto& value) {
    if (i < row.size()) ReadColumn(row, i, value);
    ++i;
  });
}

namespace detail {
template <class V>
platform::Result<void> ScanColumn(const Row& row, std::size_t i, V& out) {
  using namespace platform::record;
  if constexpr (is_optional<V>::value) {
    if (row.IsNull(i)) {
      out.reset();
      return {};
    }
    typename V::value_type v{};
    auto r = ScanColumn(row, i, v);
    if (r) out = std::move(v);
    return r;
  } else {
    if (row.IsNull(i)) return std::unexpected(std::string("converting NULL to a value is unsupported"));
    if constexpr (std::is_same_v<V, bool>) {
      out = row.Int(i) != 0;
    } else if constexpr (std::is_integral_v<V>) {
      // Through the text, so a value that does not fit the field is seen
      // instead of wrapping.
      const std::string text = row.Text(i);
      V v{};
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc::result_out_of_range) return std::unexpected("value " + text + " out of range");
      if (ec != std::errc() || end != text.data() + text.size())
        return std::unexpected("converting \"" + text + "\" to an integer: invalid syntax");
      out = v;
    } else if constexpr (std::is_floating_point_v<V>) {
      out = static_cast<V>(row.Double(i));
    } else if constexpr (std::is_same_v<V, std::string>) {
      out = row.Text(i);
    } else if constexpr (std::is_same_v<V, Time>) {
      out = row.TimeAt(i);
    }
    return {};
  }
}
}  // namespace detail

// Calls fn(field, value) for every stored column of `record`, JSON-text
// columns included, in description order. The fields' flags are read at
// compile time, so that fn only meets values of other types than a column
// holds on a JSON-text column.
template <platform::record::Record R, class Fn>
void ForEachStoredColumn(R& record, Fn&& fn) {
  using namespace platform::record;
  using Plain = std::remove_const_t<R>;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          static constexpr auto f = std::get<I>(Plain::kFields);
          using V = typename std::decay_t<decltype(f)>::value_type;
          if constexpr (f.has(kNoColumn)) {
            return;
          } else if constexpr (f.has(kJsonText)) {
            fn(f, f.of(record));
          } else if constexpr (Record<V>) {
            if constexpr (f.has(kEmbedded)) ForEachStoredColumn(f.of(record), fn);
          } else if constexpr (detail::is_column_type<V>()) {
            fn(f, f.of(record));
          }
        }(),
        ...);
  }
  (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(Plain::kFields)>>>{});
}

// The stored columns of R, in order, and which of them is the key (empty
// when none is).
struct StoredColumns {
  std::vector<std::string> names;
  std::string key;
};

template <platform::record::Record R>
const StoredColumns& StoredColumnsOf() {
  static const StoredColumns columns = [] {
    StoredColumns c;
    R probe{};
    ForEachStoredColumn(probe, [&](const auto& f, auto&) {
      std::string name = platform::record::column_of(f);
      if (f.has(platform::record::kKey) && c.key.empty()) c.key = name;
      c.names.push_back(std::move(name));
    });
    return c;
  }();
  return columns;
}

struct ScanOptions {
  // A NULL in a JSON-text column makes the row unreadable too; without,
  // it reads as the empty text (which decodes as nothing).
  bool json_required = false;
};

// The texts of a row's JSON-text columns, in column order.
using JsonTexts = std::vector<std::string>;

// Fills `record` like ReadRecord, but as strictly as the game side reads its
// own tables: a NULL in a column whose field is not optional, or a number
// that is not an integer or does not fit its field, makes the row
// unreadable. The error names the column ("Scan error on column index 2,
// name \"CodeGroup\": ..."). The row's columns are StoredColumnsOf<R>() in
// order: the columns and the JSON-text fields. Those texts are not decoded
// here but are the result, so that each table decides what a text that does
// not decode costs.
template <platform::record::Record R>
platform::Result<JsonTexts> ScanRecord(const Row& row, R& record, const ScanOptions& options = {}) {
  const StoredColumns& columns = StoredColumnsOf<R>();
  std::size_t i = 0;
  std::string error;
  JsonTexts json_texts;
  ForEachStoredColumn(record, [&](const auto& f, auto& value) {
    const std::size_t at = i++;
    if (!error.empty() || at >= row.size()) return;
    platform::Result<void> r;
    if (f.has(platform::record::kJsonText)) {
      std::string text;
      if (options.json_required || !row.IsNull(at)) r = detail::ScanColumn(row, at, text);
      json_texts.push_back(std::move(text));
    } else if constexpr (detail::is_column_type<std::decay_t<decltype(value)>>()) {
      r = detail::ScanColumn(row, at, value);
    }
    if (!r)
      error = "Scan error on column index " + std::to_string(at) + ", name \"" + columns.names[at] +
              "\": " + r.error().text;
  });
  if (!error.empty()) return std::unexpected(std::move(error));
  return json_texts;
}

}  // namespace platform::sql
