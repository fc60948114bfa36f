// The strict row read of tables that keep some values as JSON texts: every
// column of record_sql.h, and besides them the fields marked kJsonText, of
// any type, each stored in its column as the JSON text of its value.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/record.h"
#include "platform/sql/record_sql.h"
#include "platform/sql/row.h"

namespace platform::sql {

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

// Fills `record` from a row whose columns are StoredColumnsOf<R>() in order,
// as strictly as ScanRecord(row, record) reads (the same errors, naming the
// column). The JSON-text columns are not decoded here: their texts are the
// result, so that each table decides what a text that does not decode costs.
template <platform::record::Record R>
std::expected<JsonTexts, std::string> ScanRecord(const Row& row, R& record, const ScanOptions& options) {
  const StoredColumns& columns = StoredColumnsOf<R>();
  std::size_t i = 0;
  std::string error;
  JsonTexts json_texts;
  ForEachStoredColumn(record, [&](const auto& f, auto& value) {
    const std::size_t at = i++;
    if (!error.empty() || at >= row.size()) return;
    std::expected<void, std::string> r;
    if (f.has(platform::record::kJsonText)) {
      std::string text;
      if (options.json_required || !row.IsNull(at)) r = detail::ScanColumn(row, at, text);
      json_texts.push_back(std::move(text));
    } else if constexpr (detail::is_column_type<std::decay_t<decltype(value)>>()) {
      r = detail::ScanColumn(row, at, value);
    }
    if (!r)
      error = "Scan error on column index " + std::to_string(at) + ", name \"" + columns.names[at] + "\": " + r.error();
  });
  if (!error.empty()) return std::unexpected(std::move(error));
  return json_texts;
}

}  // namespace platform::sql
