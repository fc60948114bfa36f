/*
 * Turns the tagged fields of a search record into SQL text with bound arguments and adds them to a
 * query. ResolveSearch in the header parses each tag here, and apply_operator or join_clause then
 * writes the outcome into a ConditionSet. ApplyConditionSet moves that set into the query, joins
 * before the record's own conditions. MakeCondition wraps the whole path in a scope, so nothing is
 * resolved until the scope runs.
 */
#include "common/dto/search.h"

#include <cctype>
#include <charconv>

namespace common::dto {

void ConditionSet::SetWhere(std::string text, std::vector<sql::Arg> args) {
  for (auto& c : where)
    if (c.text == text) {
      // The replaced condition keeps its place in the list; only its arguments change.
      c.args = std::move(args);
      return;
    }
  where.push_back({std::move(text), std::move(args)});
}

// The result holds views into `tag`, so the tag's text must outlive it. Unknown keys are skipped
// and a repeated key takes its last value. For example, "type:left;on:id:user_id" gives type
// "left", on_joined "id" and on_table "user_id".
SearchTag ParseSearchTag(std::string_view tag) {
  SearchTag t;
  while (!tag.empty()) {
    const size_t semi = tag.find(';');
    std::string_view item = tag.substr(0, semi);
    tag = semi == std::string_view::npos ? std::string_view{} : tag.substr(semi + 1);
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;  // an item without a value
    const std::string_view key = item.substr(0, colon);
    std::string_view values = item.substr(colon + 1);
    const std::string_view first = values.substr(0, values.find(':'));
    if (key == "type")
      t.type = first;
    else if (key == "column")
      t.column = first;
    else if (key == "table")
      t.table = first;
    else if (key == "join")
      t.join = first;
    else if (key == "on") {
      t.on_joined = first;
      const size_t c = values.find(':');
      if (c != std::string_view::npos) t.on_table = values.substr(c + 1).substr(0, values.substr(c + 1).find(':'));
    }
  }
  return t;
}

namespace detail {

// Without a precision, to_chars writes the shortest text that reads back as the same value,
// whatever the locale: 0.1 gives "0.1".
std::string double_text(double v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::string();
}

namespace {
// Q: table and column, each in the dialect's quotes, joined by a dot. A tag
// without a table names the column alone.
std::string q_of(sql::Dialect d, std::string_view table, std::string_view column) {
  if (table.empty()) return sql::Quote(d, column);
  return sql::Quote(d, table) + "." + sql::Quote(d, column);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// With join "b", table "a" and on "id:b_id" this gives, quotes aside, "left join b on b.id =
// a.b_id".
std::string join_clause(sql::Dialect d, const SearchTag& t) {
  return "left join " + sql::Quote(d, t.join) + " on " + q_of(d, t.join, t.on_joined) + " = " +
         q_of(d, t.table, t.on_table);
}

bool apply_operator(sql::Dialect d, const SearchTag& t, const sql::Arg& value, const std::string& text,
                    ConditionSet& set) {
  const std::string_view op = t.type;
  // The shortest operators, such as "gt", have 2 letters and the longest, "istartswith", has 11. A
  // longer new operator needs the upper bound raised, or it is turned away here.
  if (op.size() < 2 || op.size() > 11) return false;
  const std::string q = q_of(d, t.table, t.column);
  const bool pg = d == sql::Dialect::kPostgres;
  const std::string like = " like ?";
  const std::string ilike = pg ? " ilike ?" : " like ?";
  if (op == "exact" || op == "iexact")
    set.SetWhere(q + " = ?", {value});
  else if (op == "gt")
    set.SetWhere(q + " > ?", {value});
  else if (op == "gte")
    set.SetWhere(q + " >= ?", {value});
  else if (op == "lt")
    set.SetWhere(q + " < ?", {value});
  else if (op == "lte")
    set.SetWhere(q + " <= ?", {value});
  else if (op == "in") {
    // An empty list would make "in ()": it adds no condition.
    if (value.values.empty()) return false;
    // One placeholder takes the whole list as a single argument.
    set.SetWhere(q + " in (?)", {value});
  } else if (op == "contains")
    // Only the i-operators ask for ilike: on MySQL a plain like follows the
    // column's collation, on PostgreSQL it regards case.
    set.SetWhere(q + like, {"%" + text + "%"});
  else if (op == "icontains")
    set.SetWhere(q + ilike, {"%" + text + "%"});
  else if (op == "startswith")
    set.SetWhere(q + like, {text + "%"});
  else if (op == "istartswith")
    set.SetWhere(q + ilike, {text + "%"});
  else if (op == "endswith")
    set.SetWhere(q + like, {"%" + text});
  else if (op == "iendswith")
    set.SetWhere(q + ilike, {"%" + text});
  else if (op == "isnull")
    set.SetWhere(q + " IS NULL", {});
  else if (op == "order") {
    // The direction cannot be a bound argument and becomes part of the SQL text, so nothing but
    // asc or desc, in upper or lower case, gets through.
    const std::string l = lower(text);
    if (l != "asc" && l != "desc") return false;
    set.order.push_back(q + " " + text);
  } else {
    return false;
  }
  return true;
}

}  // namespace detail

namespace {
void apply_conditions(sql::Query& q, const ConditionSet& set) {
  for (const auto& c : set.where) q.Where(c.text, c.args);
  for (const auto& c : set.or_where) q.Or(c.text, c.args);
  for (const auto& o : set.order) q.Order(o);
}
}  // namespace

void ApplyConditionSet(sql::Query& q, const ConditionSet& set) {
  for (const auto& j : set.joins) {
    q.Join(j.clause);
    apply_conditions(q, j.set);
  }
  apply_conditions(q, set);
}

namespace {
void apply_search(const Search& search, sql::Dialect dialect, sql::Query& q) {
  ConditionSet set;
  search.Resolve(dialect, set);
  ApplyConditionSet(q, set);
}
}  // namespace

sql::Scope MakeCondition(Search search, sql::Dialect dialect) {
  return [search = std::move(search), dialect](sql::Query& q) { apply_search(search, dialect, q); };
}

sql::Scope MakeCondition(Search search) {
  // The dialect is read when the scope runs, since the query is not known before that.
  return [search = std::move(search)](sql::Query& q) { apply_search(search, q.dialect(), q); };
}

}  // namespace common::dto
