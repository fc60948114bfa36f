/*
 * Assembles SQL statements as text plus the values bound to its '?' markers. Joins and conditions
 * have their arguments expanded when they are added and keep their own values; the statement
 * methods are const and only join these pieces together. The order of the values must always
 * follow the order of the markers in the text, so each append step adds both at once. Markers stay
 * '?' in every dialect, while quoting, paging and the return of a new key depend on `dialect_`.
 * Table and key must be set before WhereKey, which reads them at once.
 */
#include "platform/sql/query.h"

#include <cctype>

namespace platform::sql {

// Walks from marker to marker and appends each argument's values to `params`: "id IN (?)" with the
// list {4, 7} becomes "id IN (?,?)" and adds 4 and 7.
std::string ExpandArgs(std::string_view text, const std::vector<Arg>& args, std::vector<Value>& params) {
  if (args.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  size_t next = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = NextPlaceholderOrQuote(text, i);
    // Once the arguments are used up, the rest of the text is copied unchanged.
    if (at == text.size() || next >= args.size()) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, at - i));
    if (text[at] != '?') {  // quoted text: copied up to its closing quote
      const size_t close = text.find(text[at], at + 1);
      // An unclosed quote runs to the end of the text, so a '?' after it takes no argument.
      const size_t end = close == std::string_view::npos ? text.size() : close + 1;
      out.append(text.substr(at, end - at));
      i = end;
      continue;
    }
    i = at + 1;
    const Arg& a = args[next++];
    if (!a.list) {
      out.push_back('?');
      params.push_back(a.values.front());
      continue;
    }
    if (a.values.empty()) {
      // IN (NULL) is true for no row, so an empty list matches nothing and the SQL stays valid.
      out += "NULL";
      continue;
    }
    for (size_t k = 0; k < a.values.size(); ++k) {
      if (k) out.push_back(',');
      out.push_back('?');
      params.push_back(a.values[k]);
    }
  }
  return out;
}

namespace {
// A condition that holds a top-level OR would let its second half escape the
// conditions around it; such a text is put in parentheses.
bool needs_group(std::string_view text) {
  // Quotes and nesting are not looked at: "(a OR b)" or a quoted ' or ' also counts, which only
  // costs a redundant pair of parentheses. The bound keeps text[i + 3] in range, for texts under
  // four characters too.
  for (size_t i = 0; i + 4 <= text.size(); ++i) {
    if (std::isspace(static_cast<unsigned char>(text[i])) &&
        std::tolower(static_cast<unsigned char>(text[i + 1])) == 'o' &&
        std::tolower(static_cast<unsigned char>(text[i + 2])) == 'r' &&
        std::isspace(static_cast<unsigned char>(text[i + 3])))
      return true;
  }
  return false;
}
}  // namespace

std::string Query::Column(std::string_view table, std::string_view column) const {
  return Quote(table) + "." + Quote(column);
}

Query::Query(const Query&) = default;
Query::Query(Query&&) noexcept = default;
Query& Query::operator=(const Query&) = default;
Query& Query::operator=(Query&&) noexcept = default;
Query::~Query() = default;

Query& Query::SetTable(std::string table) {
  table_ = std::move(table);
  return *this;
}
Query& Query::SetKey(std::string column) {
  key_ = std::move(column);
  return *this;
}
Query& Query::SetSoftDelete(std::string column) {
  soft_delete_ = std::move(column);
  return *this;
}
// Lifts the soft-delete rule in both places: WhereClause lets marked rows through, and DeleteSql
// removes rows instead of marking them.
Query& Query::Unscoped() {
  unscoped_ = true;
  return *this;
}

// The clause brings its own JOIN keyword, since append_from puts only a space before it.
Query& Query::Join(std::string_view clause, std::vector<Arg> args) {
  Statement j;
  j.sql = ExpandArgs(clause, args, j.params);
  joins_.push_back(std::move(j));
  return *this;
}

void Query::add_condition(bool is_or, std::string_view text, std::vector<Arg> args) {
  Condition c;
  c.is_or = is_or;
  c.text = ExpandArgs(text, args, c.params);
  if (needs_group(c.text)) c.text = "(" + c.text + ")";
  conditions_.push_back(std::move(c));
}

Query& Query::Where(std::string_view condition, std::vector<Arg> args) {
  add_condition(false, condition, std::move(args));
  return *this;
}
Query& Query::Or(std::string_view condition, std::vector<Arg> args) {
  add_condition(true, condition, std::move(args));
  return *this;
}

Query& Query::WhereKey(int64_t id) { return Where(Column(table_, key_) + " = ?", {id}); }
Query& Query::WhereKey(const std::vector<int64_t>& ids) { return Where(Column(table_, key_) + " IN (?)", {Arg(ids)}); }

// Taken as SQL text and not quoted here; Executor::First passes its key through Column for that
// reason.
Query& Query::Order(std::string clause) {
  orders_.push_back(std::move(clause));
  return *this;
}
Query& Query::Limit(int64_t n) {
  limit_ = n;
  return *this;
}
Query& Query::Offset(int64_t n) {
  offset_ = n;
  return *this;
}
Query& Query::Apply(const Scope& scope) {
  if (scope) scope(*this);
  return *this;
}
Query& Query::Scopes(const std::vector<Scope>& scopes) {
  for (const auto& s : scopes) Apply(s);
  return *this;
}

Query Query::ForCount() const {
  Query q = *this;
  q.limit_.reset();
  q.offset_.reset();
  q.orders_.clear();
  return q;
}

// Folds the conditions from left to right, an OR enclosing all that came before it: Where(a),
// Where(b), Or(c), Where(d) gives "(a AND b OR c) AND d". An Or that comes first is a plain
// condition.
Statement Query::WhereClause() const {
  Statement st;
  std::string expr;
  for (const auto& c : conditions_) {
    if (expr.empty()) {
      expr = c.text;
    } else if (c.is_or) {
      expr = "(" + expr + " OR " + c.text + ")";
    } else {
      expr += " AND ";
      expr += c.text;
    }
    st.params.insert(st.params.end(), c.params.begin(), c.params.end());
  }
  if (!soft_delete_.empty() && !unscoped_) {
    if (!expr.empty()) expr += " AND ";
    // Added last, outside any OR, so no alternative can bring back marked rows. check_bounded in
    // executor.cpp compares against this exact text to detect a write without conditions; change
    // both together.
    expr += Column(table_, soft_delete_) + " IS NULL";
  }
  st.sql = std::move(expr);
  return st;
}

void Query::append_from(Statement& st) const {
  st.sql += " FROM ";
  st.sql += Quote(table_);
  for (const auto& j : joins_) {
    st.sql += ' ';
    st.sql += j.sql;
    // Join values go in before append_where adds its own, as the joins stand before WHERE in the
    // text.
    st.params.insert(st.params.end(), j.params.begin(), j.params.end());
  }
}

void Query::append_where(Statement& st) const {
  Statement w = WhereClause();
  if (w.sql.empty()) return;
  st.sql += " WHERE ";
  st.sql += w.sql;
  st.params.insert(st.params.end(), std::make_move_iterator(w.params.begin()), std::make_move_iterator(w.params.end()));
}

void Query::append_order_and_paging(Statement& st) const {
  // A negative limit and an offset of zero or less count as unset; a limit of 0 is still a limit.
  const bool paged = (limit_ && *limit_ >= 0) || (offset_ && *offset_ > 0);
  std::vector<std::string> orders = orders_;
  // SQL Server pages only an ordered result.
  if (paged && dialect_ == Dialect::kSqlServer && orders.empty())
    orders.push_back(key_.empty() ? "(SELECT NULL)" : Column(table_, key_));
  for (size_t i = 0; i < orders.size(); ++i) {
    st.sql += i ? "," : " ORDER BY ";
    st.sql += orders[i];
  }
  if (!paged) return;
  const int64_t offset = offset_ && *offset_ > 0 ? *offset_ : 0;
  const bool limited = limit_ && *limit_ >= 0;
  if (dialect_ == Dialect::kSqlServer) {
    // OFFSET is written even when it is 0, because SQL Server takes FETCH only after it: limit 10
    // alone gives "OFFSET 0 ROWS FETCH NEXT 10 ROWS ONLY".
    st.sql += " OFFSET " + std::to_string(offset) + " ROWS";
    if (limited) st.sql += " FETCH NEXT " + std::to_string(*limit_) + " ROWS ONLY";
    return;
  }
  if (limited) {
    st.sql += " LIMIT " + std::to_string(*limit_);
  } else if (dialect_ == Dialect::kMysql) {
    st.sql += " LIMIT 18446744073709551615";  // MySQL has no OFFSET without LIMIT
  }
  if (offset > 0) st.sql += " OFFSET " + std::to_string(offset);
}

Statement Query::SelectSql(const std::vector<std::string>& columns) const {
  Statement st;
  const std::string prefix = Quote(table_) + ".";
  size_t size = 16 + table_.size();
  for (const auto& c : columns) size += prefix.size() + c.size() + 3;
  st.sql.reserve(size + 64);
  st.sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) st.sql += ',';
    st.sql += prefix;
    AppendQuoted(st.sql, dialect_, columns[i]);
  }
  // The table prefix keeps the columns of joined tables out of the result.
  if (columns.empty()) st.sql += prefix + "*";
  append_from(st);
  append_where(st);
  append_order_and_paging(st);
  return st;
}

// Leaves out ordering and paging, so the result is one row with the full count.
Statement Query::CountSql() const {
  Statement st;
  st.sql = "SELECT count(*)";
  append_from(st);
  append_where(st);
  return st;
}

// `sets` must not be empty; UpdateColumns returns early in that case. Joins are not rendered, and
// check_bounded refuses them beforehand.
Statement Query::UpdateSql(const std::vector<std::pair<std::string, Value>>& sets) const {
  Statement st;
  st.sql = "UPDATE " + Quote(table_) + " SET ";
  for (size_t i = 0; i < sets.size(); ++i) {
    if (i) st.sql += ',';
    // No table prefix here: PostgreSQL rejects a qualified column as a SET target.
    st.sql += Quote(sets[i].first);
    st.sql += "=?";
    st.params.push_back(sets[i].second);
  }
  append_where(st);
  return st;
}

Statement Query::DeleteSql() const {
  // The update's WHERE still asks for an unset mark, so rows already marked keep their first
  // deletion time and are not counted again.
  if (!soft_delete_.empty() && !unscoped_) return UpdateSql({{soft_delete_, Value{Time::now()}}});
  Statement st;
  st.sql = "DELETE FROM " + Quote(table_);
  append_where(st);
  return st;
}

namespace {
// "INSERT INTO t (a,b)", the head every insert shares.
std::string insert_head(const Query& q, const std::vector<std::string>& columns) {
  std::string sql = "INSERT INTO " + q.Quote(q.table()) + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ',';
    sql += q.Quote(columns[i]);
  }
  return sql + ")";
}
// "(?,?,?)" for `n` columns.
void append_placeholders(std::string& sql, size_t n) {
  sql += '(';
  for (size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
  sql += ')';
}
}  // namespace

// `values` holds one value per column, in column order. The key clause sits where each server
// expects it: OUTPUT before VALUES, RETURNING at the end; MySQL gets none.
Statement Query::InsertSql(const std::vector<std::string>& columns, std::vector<Value> values,
                           bool returning_key) const {
  Statement st;
  st.sql = insert_head(*this, columns);
  if (returning_key && dialect_ == Dialect::kSqlServer) st.sql += " OUTPUT INSERTED." + Quote(key_);
  st.sql += " VALUES ";
  append_placeholders(st.sql, columns.size());
  if (returning_key && dialect_ == Dialect::kPostgres) st.sql += " RETURNING " + Quote(key_);
  st.params = std::move(values);
  return st;
}

// Each row needs one value per column. Values are laid out row by row: two rows of (a,b) give
// "(?,?),(?,?)" with a1, b1, a2, b2. The caller bounds the number of rows: at PostgreSQL's 65,535
// parameters, ten columns allow 6,553.
Statement Query::InsertRowsSql(const std::vector<std::string>& columns, std::vector<std::vector<Value>> rows) const {
  Statement st;
  st.sql = insert_head(*this, columns) + " VALUES ";
  st.params.reserve(columns.size() * rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r) st.sql += ',';
    append_placeholders(st.sql, columns.size());
    for (auto& v : rows[r]) st.params.push_back(std::move(v));
  }
  return st;
}

}  // namespace platform::sql
