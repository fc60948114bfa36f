/*
 * Turns a table description into SQL for MySQL, PostgreSQL and SQL Server, and brings a live table
 * up to that description. Small helpers produce fragments (a literal, a type, a column
 * definition), which the statement builders join without touching a database; the migration then
 * runs the results through the executor. It reads the table's columns first: none means the whole
 * table is created, otherwise missing columns are added and, after them, missing indexes. Nothing
 * is remembered between calls, so the database's own catalog decides what is left to do.
 */
#include "platform/sql/schema.h"

#include <algorithm>
#include <cctype>

namespace platform::sql {

namespace {

using Kind = ColumnSpec::Kind;

// Texts without a size that are keys still need a bounded type to be
// indexed: 191 characters keep a MySQL utf8mb4 key within 767 bytes.
constexpr unsigned kKeyTextSize = 191;

// A comment written as an SQL string literal. Comments are the program's
// own texts; quoting them still keeps a quote inside from ending the text.
std::string literal(Dialect d, std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // A quote is doubled in every dialect, a backslash only for MySQL, where it starts an escape
    // inside a literal: it's becomes 'it''s' everywhere, while a\b becomes 'a\\b' for MySQL and
    // stays 'a\b' elsewhere.
    if (c == '\'')
      out += "''";
    else if (c == '\\' && d == Dialect::kMysql)
      out += "\\\\";
    else
      out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// Size 0 picks the dialect's unbounded type; a size of 64 gives varchar(64), or nvarchar(64) on
// SQL Server, so that its column holds Unicode text.
std::string text_type(Dialect d, unsigned size) {
  if (size == 0) return d == Dialect::kMysql ? "longtext" : d == Dialect::kPostgres ? "text" : "nvarchar(max)";
  return (d == Dialect::kSqlServer ? "nvarchar(" : "varchar(") + std::to_string(size) + ")";
}

std::string plain_type(Dialect d, const ColumnSpec& c) {
  const bool my = d == Dialect::kMysql, pg = d == Dialect::kPostgres;
  switch (c.kind) {
    case Kind::kBool:
      return my || pg ? "boolean" : "bit";
    case Kind::kInt32:
      return my ? "int" : pg ? "integer" : "int";
    case Kind::kInt64:
      return "bigint";
    case Kind::kUint32:
      // Without unsigned types the next wider signed one is needed: 4294967295 does not fit an int
      // that ends at 2147483647.
      return my ? "int unsigned" : "bigint";
    case Kind::kUint64:
      // The largest value, 18446744073709551615, has 20 digits and is past the end of a signed
      // bigint, hence a numeric of 20 digits.
      return my ? "bigint unsigned" : "numeric(20)";
    case Kind::kDouble:
      return my ? "double" : pg ? "double precision" : "float";
    case Kind::kTime:
      return my ? "datetime" : pg ? "timestamp" : "datetime2";
    case Kind::kText:
      // Only a key without a size of its own gets the 191 limit; a key of size 64 stays at 64, and
      // a text that is no key stays unbounded.
      return text_type(d, c.size == 0 && c.key ? kKeyTextSize : c.size);
  }
  return "text";
}

// The type of an auto-increment key column, with what makes it count.
std::string auto_increment_type(Dialect d, const ColumnSpec& c) {
  // An unsigned 32-bit key counts as wide because serial is a signed 32-bit integer and would run
  // out halfway through its range.
  const bool wide = c.kind == Kind::kInt64 || c.kind == Kind::kUint64 || c.kind == Kind::kUint32;
  switch (d) {
    case Dialect::kMysql:
      return plain_type(d, c) + " NOT NULL AUTO_INCREMENT";
    case Dialect::kPostgres:
      // The serial types stand in for the column's type and imply NOT NULL, so neither is written
      // here.
      return wide ? "bigserial" : "serial";
    case Dialect::kSqlServer:
      return plain_type(d, c) + " IDENTITY(1,1) NOT NULL";
  }
  return plain_type(d, c);
}

std::string column_definition(Dialect d, const ColumnSpec& c) {
  std::string out = Quote(d, c.name) + " ";
  // Auto-increment takes effect only together with the key flag; a column that has it alone is
  // defined as an ordinary nullable one.
  if (c.key && c.auto_increment)
    out += auto_increment_type(d, c);
  else
    out += plain_type(d, c) + (c.key ? " NOT NULL" : "");
  if (d == Dialect::kMysql && !c.comment.empty()) out += " COMMENT " + literal(d, c.comment);
  return out;
}

// PostgreSQL keeps column comments apart from the definition.
void append_comment(Dialect d, const TableSpec& spec, const ColumnSpec& c, std::vector<Statement>& out) {
  if (d != Dialect::kPostgres || c.comment.empty()) return;
  out.push_back(
      {"COMMENT ON COLUMN " + Quote(d, spec.table) + "." + Quote(d, c.name) + " IS " + literal(d, c.comment), {}});
}

// Compares without regard to ASCII case, so a column the catalog reports as ID counts as present
// for a description that says id and is not added twice. The cast matters: std::tolower is
// undefined for negative char values, which bytes above 127 can be.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Looks the index up by the name IndexName gives it, not by the columns it covers, so an index on
// the same column under another name does not count. Changing the naming scheme would therefore
// make the next migration create every index again.
Result<bool> index_exists(Executor& db, const TableSpec& spec, const ColumnSpec& c, const platform::log::Logger& log) {
  Statement st;
  switch (db.dialect()) {
    case Dialect::kMysql:
      st.sql =
          "SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = DATABASE() AND table_name = ? "
          "AND index_name = ?";
      st.params = {spec.table, IndexName(spec, c)};
      break;
    case Dialect::kPostgres:
      st.sql =
          "SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = ? AND indexname = ?";
      st.params = {spec.table, IndexName(spec, c)};
      break;
    case Dialect::kSqlServer:
      st.sql = "SELECT COUNT(*) FROM sys.indexes WHERE object_id = OBJECT_ID(?) AND name = ?";
      st.params = {spec.table, IndexName(spec, c)};
      break;
  }
  int64_t n = 0;
  auto ran = db.Raw(
      st, [&n](const Row& r) { n = r.Int(0); }, log);
  if (!ran) return std::unexpected(ran.error());
  return n > 0;
}

// Runs the statements in order and stops at the first that fails; those already run are not undone
// here.
Result<void> run_all(Executor& db, const std::vector<Statement>& statements, const platform::log::Logger& log) {
  for (const auto& st : statements)
    if (auto r = db.Exec(st, log); !r) return std::unexpected(r.error());
  return {};
}

}  // namespace

std::string IndexName(const TableSpec& spec, const ColumnSpec& column) {
  return "idx_" + spec.table + "_" + column.name;
}

Statement CreateIndexSql(Dialect d, const TableSpec& spec, const ColumnSpec& column) {
  return {"CREATE INDEX " + Quote(d, IndexName(spec, column)) + " ON " + Quote(d, spec.table) + " (" +
              Quote(d, column.name) + ")",
          {}};
}

// Builds the statements in the order they must run, since comments and indexes refer to a table
// that has to exist first. The primary key is a clause of its own after the columns, so several
// key columns form one composite key in description order: keys a and b end the list with PRIMARY
// KEY (a, b), each name quoted.
std::vector<Statement> CreateTableSql(Dialect d, const TableSpec& spec, std::string_view table_options) {
  std::string sql = "CREATE TABLE " + Quote(d, spec.table) + " (";
  std::vector<std::string> keys;
  for (size_t i = 0; i < spec.columns.size(); ++i) {
    if (i) sql += ", ";
    sql += column_definition(d, spec.columns[i]);
    if (spec.columns[i].key) keys.push_back(Quote(d, spec.columns[i].name));
  }
  if (!keys.empty()) {
    sql += ", PRIMARY KEY (";
    for (size_t i = 0; i < keys.size(); ++i) sql += (i ? ", " : "") + keys[i];
    sql += ")";
  }
  sql += ")";
  if (!table_options.empty()) sql += " " + std::string(table_options);

  std::vector<Statement> out{{std::move(sql), {}}};
  for (const auto& c : spec.columns) append_comment(d, spec, c, out);
  for (const auto& c : spec.columns)
    if (c.indexed) out.push_back(CreateIndexSql(d, spec, c));
  return out;
}

std::vector<Statement> AddColumnSql(Dialect d, const TableSpec& spec, const ColumnSpec& column) {
  // A column added to a table that has rows cannot be its key; it is added
  // as an ordinary column of its type.
  ColumnSpec plain = column;
  // Clearing the key flag also drops NOT NULL, which rows already in the table could not satisfy
  // without a default, and lifts the 191 limit from a text without a size.
  plain.key = plain.auto_increment = false;
  std::vector<Statement> out{{"ALTER TABLE " + Quote(d, spec.table) +
                                  (d == Dialect::kSqlServer ? " ADD " : " ADD COLUMN ") + column_definition(d, plain),
                              {}}};
  // Reads only the column's name and comment, so the original description serves as well as the
  // changed copy.
  append_comment(d, spec, column, out);
  return out;
}

Result<std::vector<std::string>> ExistingColumns(Executor& db, std::string_view table,
                                                 const platform::log::Logger& log) {
  Statement st;
  switch (db.dialect()) {
    case Dialect::kMysql:
      st.sql = "SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = ?";
      break;
    case Dialect::kPostgres:
      st.sql =
          "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ?";
      break;
    case Dialect::kSqlServer:
      st.sql =
          "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = SCHEMA_NAME() AND TABLE_NAME = ?";
      break;
  }
  st.params = {std::string(table)};
  std::vector<std::string> names;
  auto ran = db.Raw(
      st, [&names](const Row& r) { names.push_back(r.Text(0)); }, log);
  if (!ran) return std::unexpected(ran.error());
  return names;
}

// Safe to repeat after a failure partway: each run reads the catalog again and issues only the
// columns and indexes still absent.
Result<void> AutoMigrate(Executor& db, const TableSpec& spec, std::string_view table_options,
                         const platform::log::Logger& log) {
  const Dialect d = db.dialect();
  auto existing = ExistingColumns(db, spec.table, log);
  if (!existing) return std::unexpected(existing.error());
  // The catalog query reports a missing table as no rows rather than as an error, so an empty list
  // is the sign to create it.
  if (existing->empty()) return run_all(db, CreateTableSql(d, spec, table_options), log);

  for (const auto& c : spec.columns) {
    const bool present =
        std::any_of(existing->begin(), existing->end(), [&](const std::string& e) { return same_name(e, c.name); });
    if (!present)
      if (auto r = run_all(db, AddColumnSql(d, spec, c), log); !r) return r;
  }
  // Indexes come after all columns, since one may cover a column just added; AddColumnSql itself
  // creates none.
  for (const auto& c : spec.columns) {
    if (!c.indexed) continue;
    auto has = index_exists(db, spec, c, log);
    if (!has) return std::unexpected(has.error());
    if (!*has)
      if (auto r = db.Exec(CreateIndexSql(d, spec, c), log); !r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace platform::sql
