// Tables made from record descriptions (the record layer's migration).
//
// A record's columns, with the types of their fields and the sizes,
// comments and indexes of their descriptions, become a table definition.
// `AutoMigrate` creates a missing table from it and gives a table that
// exists the columns and indexes it lacks. It never changes or drops a
// column that exists, so no stored value is lost by running it again.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/log/log.h"
#include "platform/sql/dialect.h"
#include "platform/sql/error.h"
#include "platform/sql/executor.h"
#include "platform/sql/query.h"
#include "platform/sql/record_sql.h"

namespace platform::sql {

struct ColumnSpec {
  enum class Kind { kBool, kInt32, kInt64, kUint32, kUint64, kDouble, kText, kTime };
  std::string name;
  Kind kind = Kind::kText;
  unsigned size = 0;  // texts: the longest value; 0: unbounded (a key text: 191)
  bool key = false;
  bool auto_increment = false;
  bool indexed = false;
  std::string comment;
};

struct TableSpec {
  std::string table;
  std::vector<ColumnSpec> columns;
};

namespace detail {
template <class V>
constexpr ColumnSpec::Kind column_kind() {
  using K = ColumnSpec::Kind;
  if constexpr (platform::record::is_optional<V>::value)
    return column_kind<typename V::value_type>();
  else if constexpr (std::is_same_v<V, bool>)
    return K::kBool;
  else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>)
    return sizeof(V) <= 4 ? K::kInt32 : K::kInt64;
  else if constexpr (std::is_integral_v<V>)
    return sizeof(V) <= 4 ? K::kUint32 : K::kUint64;
  else if constexpr (std::is_floating_point_v<V>)
    return K::kDouble;
  else if constexpr (std::is_same_v<V, Time>)
    return K::kTime;
  else
    return K::kText;
}
}  // namespace detail

// The definition of table `table` for records of kind R.
template <platform::record::Record R>
TableSpec SpecOf(std::string table) {
  using namespace platform::record;
  TableSpec spec{std::move(table), {}};
  R probe{};
  ForEachColumn(probe, [&](const auto& f, const auto& value) {
    using V = std::decay_t<decltype(value)>;
    ColumnSpec c;
    c.name = column_of(f);
    c.kind = detail::column_kind<V>();
    c.size = f.options.size;
    c.key = f.has(kKey);
    c.auto_increment = f.has(kAutoIncrement);
    c.indexed = f.options.indexed;
    c.comment = std::string(f.options.comment);
    spec.columns.push_back(std::move(c));
  });
  return spec;
}

// The statements that create the table: CREATE TABLE (with `table_options`
// after its closing parenthesis), then the column comments where the
// dialect writes them apart (postgres), then one CREATE INDEX per indexed
// column. SQL Server keeps no column comments.
std::vector<Statement> CreateTableSql(Dialect d, const TableSpec& spec, std::string_view table_options = {});
// The statements that add one column to the table, with its comment.
std::vector<Statement> AddColumnSql(Dialect d, const TableSpec& spec, const ColumnSpec& column);
// "idx_<table>_<column>", the name of a column's index.
std::string IndexName(const TableSpec& spec, const ColumnSpec& column);
Statement CreateIndexSql(Dialect d, const TableSpec& spec, const ColumnSpec& column);

// The columns that table `table` has in the connection's current schema;
// empty when there is no such table.
Result<std::vector<std::string>> ExistingColumns(Executor& db, std::string_view table,
                                                 const platform::log::Logger& log = HandleLog());

// Creates the table when it is missing, else adds its missing columns and
// indexes. The first failing statement ends it with that statement's error.
Result<void> AutoMigrate(Executor& db, const TableSpec& spec, std::string_view table_options = {},
                         const platform::log::Logger& log = HandleLog());

template <platform::record::Record R>
Result<void> AutoMigrate(Executor& db, std::string table, std::string_view table_options = {},
                         const platform::log::Logger& log = HandleLog()) {
  return AutoMigrate(db, SpecOf<R>(std::move(table)), table_options, log);
}

}  // namespace platform::sql
