// Rows of the game side's own MySQL tables, read and written through a
// record's description: a column per field (but those marked kNoColumn),
// named as the field unless the field names its column, in the
// description's order. Fields marked
// kJsonText travel as the JSON text of their value (an absent value as
// "null"); the others as plain values.
//
// Reading follows the game side's own reader: a NULL in a plain column, or
// a number that does not fit its field, makes the whole row unreadable; the
// JSON columns are taken as texts and decoded afterwards, each table
// deciding what a text that does not decode costs.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/record.h"
#include "platform/sql/row.h"
#include "platform/sql/value.h"

namespace app::admin::apis::game_table {

namespace rec = platform::record;

// What a plain column holds.
template <class V>
inline constexpr bool is_plain = std::is_integral_v<V> || std::is_same_v<V, std::string>;

template <class F>
std::string_view column(const F& f) {
  return f.options.column.empty() ? f.name : f.options.column;
}

// "`A`, `B`, ...": every column, or every column but the key.
template <rec::Record R>
std::string ColumnList(bool with_key = true) {
  std::string out;
  rec::for_each_field<R>([&](const auto& f) {
    if (f.has(rec::kNoColumn) || (!with_key && f.has(rec::kKey))) return;
    if (!out.empty()) out += ", ";
    out += '`';
    out += column(f);
    out += '`';
  });
  return out;
}

// SELECT of every column from the record's table, no condition, no order.
template <rec::Record R>
std::string SelectSql() {
  return "SELECT " + ColumnList<R>() + " FROM `" + std::string(R::kTable) + "`";
}

// INSERT of every column but the key, one placeholder each.
template <rec::Record R>
std::string InsertSql() {
  std::string marks;
  rec::for_each_field<R>([&](const auto& f) {
    if (f.has(rec::kKey) || f.has(rec::kNoColumn)) return;
    marks += marks.empty() ? "?" : ", ?";
  });
  return "INSERT INTO `" + std::string(R::kTable) + "` (" + ColumnList<R>(false) + ") VALUES (" + marks + ")";
}

// The values of InsertSql, in its order.
template <rec::Record R>
std::vector<platform::sql::Value> InsertValues(const R& record) {
  std::vector<platform::sql::Value> values;
  rec::for_each_field<R>([&](const auto& f) {
    if (f.has(rec::kKey) || f.has(rec::kNoColumn)) return;
    using V = typename std::decay_t<decltype(f)>::value_type;
    if (f.has(rec::kJsonText)) {
      values.emplace_back(platform::json::serialize(rec::to_json(f.of(record))));
    } else if constexpr (is_plain<V>) {
      values.push_back(platform::sql::ToValue(f.of(record)));
    }
  });
  return values;
}

// The text of one JSON column decoded into its field, strictly; an empty
// text (or a NULL) does not decode.
template <class T>
rec::ReadResult DecodeText(const std::string& text, T& out) {
  if (text.empty()) return std::unexpected("unexpected end of JSON input");
  auto tree = platform::json::parse(text);
  if (!tree) return std::unexpected(tree.error());
  T next{};
  if (auto r = rec::from_json(*tree, next); !r) return r;
  out = std::move(next);
  return {};
}

// The plain columns of a row, read by position.
class RowReader {
 public:
  explicit RowReader(const platform::sql::Row& row) : row_(row) {}

  template <class Int>
  void number(std::size_t i, std::string_view name, Int& out) {
    if (!error_.empty()) return;
    if (row_.IsNull(i)) return fail(i, name, "converting NULL to integer is unsupported");
    if constexpr (std::is_signed_v<Int>) {
      const int64_t v = row_.Int(i);
      if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
        return fail(i, name, "value " + std::to_string(v) + " out of range");
      out = static_cast<Int>(v);
    } else {
      const uint64_t v = row_.Uint(i);
      if (v > std::numeric_limits<Int>::max()) return fail(i, name, "value " + std::to_string(v) + " out of range");
      out = static_cast<Int>(v);
    }
  }
  void text(std::size_t i, std::string_view name, std::string& out) {
    if (!error_.empty()) return;
    if (row_.IsNull(i)) return fail(i, name, "converting NULL to string is unsupported");
    out = row_.Text(i);
  }
  // A column taken as it is: NULL as no text at all.
  std::string raw(std::size_t i) const { return row_.IsNull(i) ? std::string() : row_.Text(i); }
  // Empty while every column read.
  const std::string& error() const { return error_; }

 private:
  void fail(std::size_t i, std::string_view name, const std::string& what) {
    error_ = "Scan error on column index " + std::to_string(i) + ", name \"" + std::string(name) + "\": " + what;
  }

  const platform::sql::Row& row_;
  std::string error_;
};

// A row of SelectSql: the plain columns go into `record`, the JSON columns'
// texts into the result, in column order. With `json_required`, a NULL in a
// JSON column makes the row unreadable too; without, it reads as the empty
// text, which does not decode. The error names the column.
template <rec::Record R>
std::expected<std::vector<std::string>, std::string> ScanRow(const platform::sql::Row& row, R& record,
                                                             bool json_required) {
  RowReader r(row);
  std::vector<std::string> json_texts;
  std::size_t i = 0;
  rec::for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if (f.has(rec::kNoColumn)) return;
    const std::size_t at = i++;
    if (f.has(rec::kJsonText)) {
      std::string text;
      if (json_required)
        r.text(at, column(f), text);
      else
        text = r.raw(at);
      json_texts.push_back(std::move(text));
    } else if constexpr (std::is_same_v<V, std::string>) {
      r.text(at, column(f), f.of(record));
    } else if constexpr (std::is_integral_v<V>) {
      r.number(at, column(f), f.of(record));
    }
  });
  if (!r.error().empty()) return std::unexpected(r.error());
  return json_texts;
}

// Decodes the JSON texts of ScanRow into their fields. On a text that does
// not decode, `fault(field name, error)` decides: false drops the row (the
// result is false), true gives the field its empty value (an empty list,
// map, record or text, present) and goes on.
template <rec::Record R, class Fault>
bool DecodeJsonColumns(const std::vector<std::string>& texts, R& record, Fault&& fault) {
  std::size_t i = 0;
  bool keep = true;
  rec::for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if (!f.has(rec::kJsonText) || !keep) return;
    auto& value = f.of(record);
    if (auto r = DecodeText(texts[i++], value); !r) {
      keep = fault(f.name, r.error());
      if constexpr (rec::is_optional<V>::value)
        value.emplace();
      else
        value = V{};
    }
  });
  return keep;
}

}  // namespace app::admin::apis::game_table
