/*
 * Checks how a record's search tags become WHERE, JOIN and ORDER BY text with bound values, for
 * three SQL dialects. A table of one-field records covers the operators one by one; each is run
 * per dialect, and its placeholders are rendered in the driver's own style before comparing.
 * Larger records then cover joins, nested records, duplicate conditions and OR groups. Values are
 * compared apart from the SQL text, so a value that slipped into the text would show up as a
 * mismatch.
 */
#include "common/dto/search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/dto/pagination.h"
#include "sql_values.h"

namespace {

using namespace common::dto;
namespace sql = platform::sql;
namespace rec = platform::record;
using sql::Dialect;
using Strings = std::vector<std::string>;

// A search record of one field, its tag given as a template argument, so
// that one table can hold a case per operator.
template <size_t N>
struct Tag {
  // The member has to be public, since a class type used as a template argument may not hide its
  // data. The array includes the terminating zero.
  char text[N];
  // Implicit on purpose of use: a string literal given as a template argument converts through it,
  // and N is deduced from the literal's length.
  constexpr Tag(const char (&t)[N]) { std::copy_n(t, N, text); }
  // Leaves off the terminating zero: "-" has N = 2 and gives a view of one character.
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// The tag's view points into the template argument, which has static storage, so the text in
// kFields stays valid for the whole run.
template <Tag T, class V>
struct One {
  V Value{};
  static constexpr auto kFields = std::tuple{rec::field(&One::Value, "Value", {.search = T.view()})};
};

// The parts of a query that a single search field can change, with the bound values shown as text
// so that cases of different value types compare alike.
struct Rendered {
  std::string where;
  Strings params;
  Strings orders;
};

// Fixes the tag and value now and leaves the dialect open, so one table entry can be run for the
// three drivers. The value is captured by copy and a new record and query are built per run, so
// runs do not affect each other.
template <Tag T, class V>
std::function<Rendered(Dialect)> search(V value) {
  return [value](Dialect d) {
    One<T, V> record;
    record.Value = value;
    sql::Query q(d);
    q.SetTable("sys_post");
    MakeCondition(Search(record), d)(q);
    const sql::Statement w = q.WhereClause();
    // The query itself holds "?" marks; rendering numbers them as $1 or @p1 where the driver wants
    // it and leaves them alone for MySQL.
    return Rendered{sql::RenderPlaceholders(w.sql, d, sql::PlaceholderStyle::kNative), sqltest::Show(w.params),
                    q.orders()};
  };
}

// The SQL text is expected per driver, while one list of bound values serves all three, because
// the dialect must not change what is bound.
struct OperatorCase {
  std::string name;
  std::function<Rendered(Dialect)> run;
  std::string mysql, postgres, sqlserver;
  Strings params;
};
// Printed in the tests' names as the case's own text, not its bytes (which
// hold heap addresses and so would rename the tests from build to build).
void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.name; }

// Has no state of its own; it exists so that the cases can be passed in as parameters.
class Operators : public ::testing::TestWithParam<OperatorCase> {};

// Uses EXPECT rather than ASSERT, so a mismatch in one dialect does not hide the results of the
// others. The driver's name is added to tell them apart.
TEST_P(Operators, GiveTextAndBoundValuesPerDriver) {
  const auto& c = GetParam();
  for (auto [d, want] : {std::pair{Dialect::kMysql, c.mysql}, std::pair{Dialect::kPostgres, c.postgres},
                         std::pair{Dialect::kSqlServer, c.sqlserver}}) {
    const Rendered got = c.run(d);
    EXPECT_EQ(got.where, want) << sql::DriverName(d);
    EXPECT_EQ(got.params, c.params) << sql::DriverName(d);
  }
}

// Macros rather than constants, because adjacent string literals are joined at compile time: Q_MY
// " = ?" is one literal. The double-quoted form below serves both PostgreSQL and SQL Server.
#define Q_MY "`sys_post`.`c`"
#define Q_PG "\"sys_post\".\"c\""

// The name of a case becomes part of the test's name, so a new case needs a unique one made of
// letters, digits and underscores. Cases expecting empty text show input that adds no condition: a
// zero or empty value, an unknown operator or a skipped field. The isnull case is the one that
// adds a condition without binding a value.
INSTANTIATE_TEST_SUITE_P(
    Table, Operators,
    ::testing::Values(
        OperatorCase{"exact",
                     search<"type:exact;column:c;table:sys_post">(int64_t{5}),
                     Q_MY " = ?",
                     Q_PG " = $1",
                     Q_PG " = @p1",
                     {"5"}},
        OperatorCase{"iexact",
                     search<"type:iexact;column:c;table:sys_post">(std::string("Ab")),
                     Q_MY " = ?",
                     Q_PG " = $1",
                     Q_PG " = @p1",
                     {"'Ab'"}},
        OperatorCase{"gt",
                     search<"type:gt;column:c;table:sys_post">(int64_t{1}),
                     Q_MY " > ?",
                     Q_PG " > $1",
                     Q_PG " > @p1",
                     {"1"}},
        OperatorCase{"gte",
                     search<"type:gte;column:c;table:sys_post">(int64_t{2}),
                     Q_MY " >= ?",
                     Q_PG " >= $1",
                     Q_PG " >= @p1",
                     {"2"}},
        OperatorCase{"lt",
                     search<"type:lt;column:c;table:sys_post">(int64_t{3}),
                     Q_MY " < ?",
                     Q_PG " < $1",
                     Q_PG " < @p1",
                     {"3"}},
        OperatorCase{"lte",
                     search<"type:lte;column:c;table:sys_post">(std::string("2024-01-01")),
                     Q_MY " <= ?",
                     Q_PG " <= $1",
                     Q_PG " <= @p1",
                     {"'2024-01-01'"}},
        OperatorCase{"in",
                     search<"type:in;column:c;table:sys_post">(std::vector<int64_t>{1, 2, 3}),
                     Q_MY " in (?,?,?)",
                     Q_PG " in ($1,$2,$3)",
                     Q_PG " in (@p1,@p2,@p3)",
                     {"1", "2", "3"}},
        OperatorCase{"in_single_value",
                     search<"type:in;column:c;table:sys_post">(int64_t{4}),
                     Q_MY " in (?)",
                     Q_PG " in ($1)",
                     Q_PG " in (@p1)",
                     {"4"}},
        // An empty list would be "in ()": no condition at all.
        OperatorCase{"in_empty", search<"type:in;column:c;table:sys_post">(std::vector<int64_t>{}), "", "", "", {}},
        // Only the i-operators are case-blind on PostgreSQL.
        OperatorCase{"contains",
                     search<"type:contains;column:c;table:sys_post">(std::string("ab")),
                     Q_MY " like ?",
                     Q_PG " like $1",
                     Q_PG " like @p1",
                     {"'%ab%'"}},
        OperatorCase{"icontains",
                     search<"type:icontains;column:c;table:sys_post">(std::string("ab")),
                     Q_MY " like ?",
                     Q_PG " ilike $1",
                     Q_PG " like @p1",
                     {"'%ab%'"}},
        OperatorCase{"startswith",
                     search<"type:startswith;column:c;table:sys_post">(std::string("ab")),
                     Q_MY " like ?",
                     Q_PG " like $1",
                     Q_PG " like @p1",
                     {"'ab%'"}},
        OperatorCase{"istartswith",
                     search<"type:istartswith;column:c;table:sys_post">(std::string("ab")),
                     Q_MY " like ?",
                     Q_PG " ilike $1",
                     Q_PG " like @p1",
                     {"'ab%'"}},
        OperatorCase{"endswith",
                     search<"type:endswith;column:c;table:sys_post">(std::string("ab")),
                     Q_MY " like ?",
                     Q_PG " like $1",
                     Q_PG " like @p1",
                     {"'%ab'"}},
        OperatorCase{"iendswith",
                     search<"type:iendswith;column:c;table:sys_post">(std::string("ab")),
                     Q_MY " like ?",
                     Q_PG " ilike $1",
                     Q_PG " like @p1",
                     {"'%ab'"}},
        // Wildcards in the value stay as they are.
        OperatorCase{"contains_wildcards",
                     search<"type:contains;column:c;table:sys_post">(std::string("a%_b")),
                     Q_MY " like ?",
                     Q_PG " like $1",
                     Q_PG " like @p1",
                     {"'%a%_b%'"}},
        // A number's printed form between the wildcards.
        OperatorCase{"contains_number",
                     search<"type:contains;column:c;table:sys_post">(int64_t{12}),
                     Q_MY " like ?",
                     Q_PG " like $1",
                     Q_PG " like @p1",
                     {"'%12%'"}},
        OperatorCase{"isnull",
                     search<"type:isnull;column:c;table:sys_post">(true),
                     Q_MY " IS NULL",
                     Q_PG " IS NULL",
                     Q_PG " IS NULL",
                     {}},
        OperatorCase{"zero_value", search<"type:exact;column:c;table:sys_post">(int64_t{0}), "", "", "", {}},
        OperatorCase{"empty_text", search<"type:contains;column:c;table:sys_post">(std::string()), "", "", "", {}},
        OperatorCase{"unknown_operator", search<"type:between;column:c;table:sys_post">(int64_t{1}), "", "", "", {}},
        OperatorCase{"too_short_operator", search<"type:x;column:c;table:sys_post">(int64_t{1}), "", "", "", {}},
        OperatorCase{"skipped", search<"-">(int64_t{1}), "", "", "", {}},
        // Only the first value of type, column and table counts; items
        // without a value and unknown keys are ignored.
        OperatorCase{"extra_values",
                     search<"type:exact:gt;column:c:d;table:sys_post:x;comment;foo:bar">(int64_t{7}),
                     Q_MY " = ?",
                     Q_PG " = $1",
                     Q_PG " = @p1",
                     {"7"}}),
    [](const auto& info) { return info.param.name; });

// A sort direction goes into the SQL text and cannot be bound as a value, so anything but the two
// words is dropped together with its column. Case is ignored when matching but kept in the output:
// "asc" stays lower case and "DESC" upper case.
TEST(Operators, OrderTakesAscOrDescOnly) {
  auto order = [](std::string v) {
    return search<"type:order;column:c;table:sys_post">(std::move(v))(Dialect::kMysql);
  };
  EXPECT_EQ(order("DESC").orders, (Strings{Q_MY " DESC"}));
  EXPECT_EQ(order("asc").orders, (Strings{Q_MY " asc"}));
  EXPECT_TRUE(order("down").orders.empty());
  EXPECT_TRUE(order("desc; drop table x").orders.empty());
  EXPECT_EQ(search<"type:order;column:c;table:sys_post">(std::string("desc"))(Dialect::kPostgres).orders,
            (Strings{Q_PG " desc"}));
}

// The user list's shape: a department filter inside a left join.
struct DeptJoin {
  // Either field being set is what brings in the join; with both empty the query stays on one
  // table.
  std::string DeptPath;
  std::string DeptOrder;
  static constexpr auto kFields = std::tuple{
      rec::field(&DeptJoin::DeptPath, "DeptPath", {.search = "type:contains;column:dept_path;table:sys_dept"}),
      rec::field(&DeptJoin::DeptOrder, "DeptOrder", {.search = "type:order;column:sort;table:sys_dept"}),
  };
};
// Its field names its own table in the tag, so being nested changes nothing about the column it
// filters.
struct Inner {
  std::string Phone;
  static constexpr auto kFields =
      std::tuple{rec::field(&Inner::Phone, "Phone", {.search = "type:exact;column:phone;table:sys_user"})};
};
// Mixes the kinds of member a search can hold: skipped paging, plain filters, a join, an untagged
// nested record and an order. The order of declaration is not the order of the resulting
// conditions, as the joined ones come first.
struct UserSearch {
  Pagination Paging;
  std::string Status;
  // Carries the same tag as Status, so both produce the same condition text and compete for one
  // place.
  std::string StatusAgain;
  DeptJoin Dept;
  Inner Nested;  // no tag: its fields count as this record's own
  std::string UserOrder;
  static constexpr auto kFields = std::tuple{
      rec::field(&UserSearch::Paging, "Paging", {.search = "-", .flags = rec::kEmbedded}),
      rec::field(&UserSearch::Status, "Status", {.search = "type:exact;column:status;table:sys_user"}),
      rec::field(&UserSearch::StatusAgain, "StatusAgain", {.search = "type:exact;column:status;table:sys_user"}),
      rec::field(&UserSearch::Dept, "Dept", {.search = "type:left;on:dept_id:dept_id;table:sys_user;join:sys_dept"}),
      rec::field(&UserSearch::Nested, "Nested"),
      rec::field(&UserSearch::UserOrder, "UserOrder", {.search = "type:order;column:user_id;table:sys_user"}),
  };
};

sql::Statement user_page(const UserSearch& s, Dialect d) {
  sql::Query q(d);
  q.SetTable("sys_user").SetKey("user_id").SetSoftDelete("deleted_at");
  q.Apply(MakeCondition(Search(s), d)).Apply(Paginate(10, 2));
  sql::Statement st = q.SelectSql({"user_id"});
  st.sql = sql::RenderPlaceholders(st.sql, d, sql::PlaceholderStyle::kNative);
  return st;
}

// Dept is declared after Status, yet its filter and its order come first, and the bound values
// must follow the same sequence: '%7%', '2', '123'. The soft-delete condition comes after the
// search conditions. OFFSET 10 is user_page's own page; page 3 from the record would have given
// 20.
TEST(MakeCondition, JoinsFilterTheJoinedTableAndOrderFirst) {
  UserSearch s;
  s.Paging.PageIndex = 3;  // paging never becomes a condition
  s.Status = "2";
  s.Dept.DeptPath = "7";
  s.Dept.DeptOrder = "asc";
  s.Nested.Phone = "123";
  s.UserOrder = "desc";
  const sql::Statement st = user_page(s, Dialect::kMysql);
  EXPECT_EQ(st.sql,
            "SELECT `sys_user`.`user_id` FROM `sys_user` left join `sys_dept` on `sys_dept`.`dept_id` = "
            "`sys_user`.`dept_id` WHERE `sys_dept`.`dept_path` like ? AND `sys_user`.`status` = ? AND "
            "`sys_user`.`phone` = ? AND `sys_user`.`deleted_at` IS NULL ORDER BY `sys_dept`.`sort` asc,"
            "`sys_user`.`user_id` desc LIMIT 10 OFFSET 10");
  EXPECT_EQ(sqltest::Show(st.params), (Strings{"'%7%'", "'2'", "'123'"}));
}

// Both fields render to the same text, so a single condition remains and the later value '2'
// replaces '1'. There is one placeholder and one bound value, which keeps the two in step.
TEST(MakeCondition, SameConditionTextKeepsTheLastFieldsValue) {
  UserSearch s;
  s.Status = "1";
  s.StatusAgain = "2";
  const sql::Statement st = user_page(s, Dialect::kPostgres);
  EXPECT_EQ(st.sql,
            "SELECT \"sys_user\".\"user_id\" FROM \"sys_user\" WHERE \"sys_user\".\"status\" = $1 AND "
            "\"sys_user\".\"deleted_at\" IS NULL LIMIT 10 OFFSET 10");
  EXPECT_EQ(sqltest::Show(st.params), (Strings{"'2'"}));
}

// Empty Dept fields drop the join along with its conditions. SQL Server accepts OFFSET ... FETCH
// only after an ORDER BY, so with no order requested the statement sorts by the key set through
// SetKey.
TEST(MakeCondition, WithoutTheFilterTheJoinIsNotAdded) {
  UserSearch s;
  s.Status = "2";
  EXPECT_EQ(user_page(s, Dialect::kSqlServer).sql,
            "SELECT \"sys_user\".\"user_id\" FROM \"sys_user\" WHERE \"sys_user\".\"status\" = @p1 AND "
            "\"sys_user\".\"deleted_at\" IS NULL ORDER BY \"sys_user\".\"user_id\" OFFSET 10 ROWS FETCH NEXT 10 ROWS "
            "ONLY");
}

// AND binds tighter than OR: without the brackets, rows matching "a = ?" would be returned
// whatever their create_by or deleted_at. Any condition added later must therefore stay outside
// the group.
TEST(MakeCondition, CallerFilledOrConditionsStayInsideTheirGroup) {
  ConditionSet set;
  set.SetWhere("a = ?", {1});
  set.or_where.push_back({"b = ?", {2}});
  sql::Query q(Dialect::kMysql);
  q.SetTable("t").SetSoftDelete("deleted_at");
  ApplyConditionSet(q, set);
  q.Where("t.create_by = ?", {9});  // a data scope applied afterwards
  EXPECT_EQ(q.WhereClause().sql, "(a = ? OR b = ?) AND t.create_by = ? AND `t`.`deleted_at` IS NULL");
}

// Without a dialect of its own, a search takes the dialect of the query it
// is applied to, so hosts of different drivers each get their own quotes.
TEST(MakeCondition, QuotesForTheQuerysDialect) {
  One<"type:icontains;column:c;table:sys_post", std::string> r;
  r.Value = "x";
  // Built once and applied to two queries below, so applying it must neither use it up nor fix it
  // to the first dialect.
  const auto scope = MakeCondition(r);
  sql::Query pg(Dialect::kPostgres);
  pg.SetTable("sys_post");
  scope(pg);
  // The operator follows the query's dialect as well as the quotes. The mark is still "?" because
  // the text is not rendered for the driver here.
  EXPECT_EQ(pg.WhereClause().sql, Q_PG " ilike ?");
  sql::Query my(Dialect::kMysql);
  my.SetTable("sys_post");
  scope(my);
  EXPECT_EQ(my.WhereClause().sql, Q_MY " like ?");
}

}  // namespace
