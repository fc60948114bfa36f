// A query under construction: the table, joins, conditions with bound
// parameters, ordering and paging. Scopes (MakeCondition, Paginate, the data
// scope) are steps that add clauses to it; the record operations of
// executor.h render it into one statement for the query's dialect.
//
// Condition and join texts are the program's own fragments, written with
// '?' for each parameter; identifiers in them are quoted by the caller with
// Quote()/Column(). Values never enter the text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sql/dialect.h"
#include "platform/sql/value.h"

namespace platform::sql {

// A statement ready to run: text with '?' markers and the values they bind.
struct Statement {
  std::string sql;
  std::vector<Value> params;
};

class Query;
using Scope = std::function<void(Query&)>;

class Query {
 public:
  explicit Query(Dialect dialect = Dialect::kMysql) : dialect_(dialect) {}
  // Defined in query.cpp: copying and destroying the clauses' values is
  // code that every unit holding a query would otherwise compile again.
  Query(const Query&);
  Query(Query&&) noexcept;
  Query& operator=(const Query&);
  Query& operator=(Query&&) noexcept;
  ~Query();

  Dialect dialect() const { return dialect_; }
  std::string Quote(std::string_view identifier) const { return sql::Quote(dialect_, identifier); }
  // "table"."column" in the dialect's quotes.
  std::string Column(std::string_view table, std::string_view column) const;

  // The model of the query: its table, key column (orders single reads and
  // SQL Server paging) and soft-delete column (reads skip rows where it is
  // set; deletes set it). From<R>() fills all three from a description.
  Query& SetTable(std::string table);
  Query& SetKey(std::string column);
  Query& SetSoftDelete(std::string column);
  // Reads and writes include soft-deleted rows.
  Query& Unscoped();

  Query& Join(std::string_view clause, std::vector<Arg> args = {});
  // Joined with AND to what is there.
  Query& Where(std::string_view condition, std::vector<Arg> args = {});
  // Joined with OR to everything before it, as one group: later AND
  // conditions (a data scope, the soft-delete test) still hold for all rows.
  Query& Or(std::string_view condition, std::vector<Arg> args = {});
  // The key column equal to `id`.
  Query& WhereKey(int64_t id);
  // The key column among `ids` (an empty list matches nothing).
  Query& WhereKey(const std::vector<int64_t>& ids);
  // A finished ORDER BY item ("`t`.`c` DESC").
  Query& Order(std::string clause);
  Query& Limit(int64_t n);
  Query& Offset(int64_t n);
  Query& Apply(const Scope& scope);
  Query& Scopes(const std::vector<Scope>& scopes);

  // The same query without limit, offset and ordering: what a count of the
  // matching rows runs on.
  Query ForCount() const;

  const std::string& table() const { return table_; }
  const std::string& key() const { return key_; }
  const std::string& soft_delete() const { return soft_delete_; }
  bool unscoped() const { return unscoped_; }
  bool has_joins() const { return !joins_.empty(); }
  std::optional<int64_t> limit() const { return limit_; }
  std::optional<int64_t> offset() const { return offset_; }
  const std::vector<std::string>& orders() const { return orders_; }

  // The WHERE condition without the keyword (soft-delete test included),
  // empty when there is none, and the values it binds.
  Statement WhereClause() const;

  // Rendering. `columns` are unquoted column names of the query's table.
  Statement SelectSql(const std::vector<std::string>& columns) const;
  Statement CountSql() const;
  Statement UpdateSql(const std::vector<std::pair<std::string, Value>>& sets) const;
  Statement DeleteSql() const;  // DELETE, or the soft delete when the query has a soft-delete column
  // INSERT of one row; with `returning_key` the statement yields the new key
  // (postgres RETURNING, sqlserver OUTPUT; mysql reads it on the same connection).
  Statement InsertSql(const std::vector<std::string>& columns, std::vector<Value> values, bool returning_key) const;
  // INSERT of many rows in one statement, each holding a value per column
  // in `columns`' order; no key is returned.
  Statement InsertRowsSql(const std::vector<std::string>& columns, std::vector<std::vector<Value>> rows) const;

 private:
  struct Condition {
    bool is_or = false;
    std::string text;
    std::vector<Value> params;
  };
  void add_condition(bool is_or, std::string_view text, std::vector<Arg> args);
  void append_from(Statement& st) const;   // FROM, joins
  void append_where(Statement& st) const;  // WHERE ...
  void append_order_and_paging(Statement& st) const;

  Dialect dialect_;
  std::string table_, key_, soft_delete_;
  bool unscoped_ = false;
  std::vector<Statement> joins_;
  std::vector<Condition> conditions_;
  std::vector<std::string> orders_;
  std::optional<int64_t> limit_, offset_;
};

// Expands list arguments in `text`: the k-th '?' takes the k-th argument,
// one '?' per element of a list ("NULL" for an empty list, which matches
// nothing). Appends the values to `params`.
std::string ExpandArgs(std::string_view text, const std::vector<Arg>& args, std::vector<Value>& params);

}  // namespace platform::sql
