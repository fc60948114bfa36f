// How a record description (platform/json/record.h) maps onto a table:
// which fields are columns, which column is the key, which are the create,
// update and soft-delete times, and how a row fills a record.
//
// A column is a field of a plain type (number, switch, text, time, or an
// optional of one) without kNoColumn; the fields of a kEmbedded record are
// the parent's own columns. Other fields (lists, maps, nested records) are
// not stored in the record's table.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "platform/json/record.h"
#include "platform/sql/dialect.h"
#include "platform/sql/query.h"
#include "platform/sql/row.h"
#include "platform/sql/value.h"

namespace platform::sql {

namespace detail {
template <class V>
constexpr bool is_column_type() {
  using namespace platform::record;
  if constexpr (is_optional<V>::value) return is_column_type<typename V::value_type>();
  else return std::is_arithmetic_v<V> || std::is_same_v<V, std::string> || std::is_same_v<V, Time>;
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

}  // namespace platform::sql
