/*
 * Pins the exact SQL text and parameter order that the query builder yields for MySQL, PostgreSQL
 * and SQL Server, with no server involved. A typical test fills a Query through chained setters,
 * asks it for a SELECT, COUNT, INSERT or DELETE, and compares the resulting Statement as a whole
 * string, so even a change of spacing fails. Statements carry neutral ? marks until
 * RenderPlaceholders rewrites them, which is why some PostgreSQL and SQL Server expectations still
 * show ?. The closing tests derive a table's shape from record descriptions and map the logger's
 * level to the SQL log level.
 */
#include "platform/sql/query.h"

#include <gtest/gtest.h>

#include "platform/sql/database.h"
#include "platform/sql/dialect.h"
#include "platform/sql/record_sql.h"
#include "sql_values.h"

namespace {

using namespace platform::sql;
using sqltest::Show;
using Strings = std::vector<std::string>;

// Rewrites the ? marks in the dialect's own form so that a test can check their numbering. The
// parameters are dropped here and have to be compared separately.
std::string native(const Statement& st, Dialect d) { return RenderPlaceholders(st.sql, d, PlaceholderStyle::kNative); }

TEST(Dialect, QuotesIdentifiersAndDoublesTheQuote) {
  EXPECT_EQ(Quote(Dialect::kMysql, "sys_user"), "`sys_user`");
  EXPECT_EQ(Quote(Dialect::kPostgres, "sys_user"), "\"sys_user\"");
  EXPECT_EQ(Quote(Dialect::kSqlServer, "sys_user"), "\"sys_user\"");
  // An embedded quote that was not doubled would end the identifier early and turn the rest of the
  // name into SQL.
  EXPECT_EQ(Quote(Dialect::kMysql, "a`b"), "`a``b`");
  EXPECT_EQ(Quote(Dialect::kPostgres, "a\"b"), "\"a\"\"b\"");
}

TEST(Dialect, PlaceholdersSkipQuotedText) {
  // Six question marks, but only three stand outside quotes, so the numbering must run from 1 to 3
  // without gaps. Backticks, single and double quotes are all skipped whatever the dialect is.
  const std::string sql = "a = ? AND b = '?' AND `c?` = ? AND \"d?\" = ?";
  EXPECT_EQ(RenderPlaceholders(sql, Dialect::kMysql, PlaceholderStyle::kNative), sql);
  EXPECT_EQ(RenderPlaceholders(sql, Dialect::kPostgres, PlaceholderStyle::kNative),
            "a = $1 AND b = '?' AND `c?` = $2 AND \"d?\" = $3");
  EXPECT_EQ(RenderPlaceholders(sql, Dialect::kSqlServer, PlaceholderStyle::kNative),
            "a = @p1 AND b = '?' AND `c?` = @p2 AND \"d?\" = @p3");
  // The kSoci style gives named marks even for MySQL, whose native form is a bare ?.
  EXPECT_EQ(RenderPlaceholders(sql, Dialect::kMysql, PlaceholderStyle::kSoci),
            "a = :p1 AND b = '?' AND `c?` = :p2 AND \"d?\" = :p3");
}

struct PageCase {
  Dialect dialect;
  bool ordered;
  std::string sql;
};
// Printed in the tests' names as the case's own text, not its bytes (which
// hold heap addresses and so would rename the tests from build to build).
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.sql; }

class Paging : public ::testing::TestWithParam<PageCase> {};

TEST_P(Paging, RendersTheDialectsForm) {
  const auto& c = GetParam();
  Query q(c.dialect);
  q.SetTable("t").SetKey("id").Limit(20).Offset(40);
  // The column goes through Column() to be quoted, while the text handed to Order, here with DESC,
  // lands in the clause as it is.
  if (c.ordered) q.Order(q.Column("t", "name") + " DESC");
  EXPECT_EQ(q.SelectSql({"id"}).sql, c.sql);
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, Paging,
    ::testing::Values(
        PageCase{Dialect::kMysql, false, "SELECT `t`.`id` FROM `t` LIMIT 20 OFFSET 40"},
        PageCase{Dialect::kPostgres, false, "SELECT \"t\".\"id\" FROM \"t\" LIMIT 20 OFFSET 40"},
        // SQL Server pages an ordered result only: the key orders it when nothing else does.
        PageCase{Dialect::kSqlServer, false,
                 "SELECT \"t\".\"id\" FROM \"t\" ORDER BY \"t\".\"id\" OFFSET 40 ROWS FETCH NEXT 20 ROWS ONLY"},
        PageCase{
            Dialect::kSqlServer, true,
            "SELECT \"t\".\"id\" FROM \"t\" ORDER BY \"t\".\"name\" DESC OFFSET 40 ROWS FETCH NEXT 20 ROWS ONLY"}));

TEST(Query, SqlServerOffsetWithoutKeyStillOrders) {
  Query q(Dialect::kSqlServer);
  q.SetTable("t").Offset(5);
  // SQL Server accepts OFFSET only after ORDER BY. With neither an order nor a key to fall back
  // on, a constant subquery fills the clause, and FETCH is left out because no limit was set.
  EXPECT_EQ(q.SelectSql({"a"}).sql, "SELECT \"t\".\"a\" FROM \"t\" ORDER BY (SELECT NULL) OFFSET 5 ROWS");
}

TEST(Query, MysqlOffsetAloneNeedsALimit) {
  Query q(Dialect::kMysql);
  q.SetTable("t").Offset(5);
  // MySQL's grammar has no OFFSET without LIMIT, so the largest unsigned 64-bit number, 2^64 - 1,
  // serves as "no limit".
  EXPECT_EQ(q.SelectSql({"a"}).sql, "SELECT `t`.`a` FROM `t` LIMIT 18446744073709551615 OFFSET 5");
}

TEST(Query, ListArgumentExpandsToOnePlaceholderPerElement) {
  Query q(Dialect::kPostgres);
  // One ? bound to a list of three becomes three marks, and the list is flattened into the
  // parameters. The next condition therefore takes $4, not $2.
  q.SetTable("t").Where(q.Column("t", "id") + " in (?)", {std::vector<int64_t>{3, 4, 5}}).Where("x = ?", {"a"});
  Statement st = q.SelectSql({"id"});
  EXPECT_EQ(native(st, Dialect::kPostgres),
            "SELECT \"t\".\"id\" FROM \"t\" WHERE \"t\".\"id\" in ($1,$2,$3) AND x = $4");
  EXPECT_EQ(Show(st.params), (Strings{"3", "4", "5", "'a'"}));
}

TEST(Query, EmptyListMatchesNothing) {
  Query q(Dialect::kMysql);
  q.SetTable("t").SetKey("id").WhereKey(std::vector<int64_t>{});
  // An empty IN () is a syntax error in MySQL, and leaving the condition out would select the
  // whole table. A comparison with NULL is never true, so IN (NULL) is valid and yields no rows.
  EXPECT_EQ(q.SelectSql({"id"}).sql, "SELECT `t`.`id` FROM `t` WHERE `t`.`id` IN (NULL)");
}

TEST(Query, OrGroupsWhatCameBeforeSoLaterConditionsHoldForAllRows) {
  Query q(Dialect::kMysql);
  q.SetTable("t")
      .SetSoftDelete("deleted_at")
      .Where("a = ?", {1})
      .Where("b = ?", {2})
      .Or("c = ?", {3})
      .Where("d = ?", {4});
  Statement st = q.SelectSql({"id"});
  // AND binds tighter than OR. Without the brackets, a row with c = 3 would be returned even if it
  // failed the d condition or was already marked as deleted.
  EXPECT_EQ(st.sql, "SELECT `t`.`id` FROM `t` WHERE (a = ? AND b = ? OR c = ?) AND d = ? AND `t`.`deleted_at` IS NULL");
  EXPECT_EQ(Show(st.params), (Strings{"1", "2", "3", "4"}));
}

TEST(Query, ConditionWithTopLevelOrIsParenthesised) {
  Query q(Dialect::kMysql);
  q.SetTable("t").Where("a = ? or b = ?", {1, 2}).Where("c = ?", {3});
  // The builder also notices a lower-case "or" inside one condition's own text and wraps that
  // condition alone; c = ? stays bare.
  EXPECT_EQ(q.WhereClause().sql, "(a = ? or b = ?) AND c = ?");
}

TEST(Query, JoinParametersComeBeforeWhereParameters) {
  Query q(Dialect::kMysql);
  // Where is called before Join on purpose: parameters must follow the place of their marks in the
  // text, not the order of the calls, so 'j' has to come out ahead of 'w'.
  q.SetTable("t").Where("t.a = ?", {"w"}).Join("left join j on j.x = t.x and j.k = ?", {"j"});
  Statement st = q.SelectSql({"a"});
  EXPECT_EQ(st.sql, "SELECT `t`.`a` FROM `t` left join j on j.x = t.x and j.k = ? WHERE t.a = ?");
  EXPECT_EQ(Show(st.params), (Strings{"'j'", "'w'"}));
}

TEST(Query, CountDropsPagingAndOrdering) {
  Query q(Dialect::kSqlServer);
  q.SetTable("t").SetKey("id").SetSoftDelete("deleted_at").Where("x = ?", {1}).Order("x").Limit(10).Offset(10);
  // The filter and the soft-delete test stay, since they decide which rows count. Paging has to go
  // because a count returns a single row, which OFFSET 10 would skip.
  EXPECT_EQ(q.ForCount().CountSql().sql, "SELECT count(*) FROM \"t\" WHERE x = ? AND \"t\".\"deleted_at\" IS NULL");
}

TEST(Query, SoftDeleteSetsTheMarkOnLiveRowsOnly) {
  Query q(Dialect::kPostgres);
  q.SetTable("t").SetKey("id").SetSoftDelete("deleted_at").WhereKey(std::vector<int64_t>{1, 2});
  Statement st = q.DeleteSql();
  // SET stands before WHERE, so the deletion time is bound first and the keys move to $2 and $3.
  // The IS NULL test keeps the time of an earlier deletion from being overwritten.
  EXPECT_EQ(native(st, Dialect::kPostgres),
            "UPDATE \"t\" SET \"deleted_at\"=$1 WHERE \"t\".\"id\" IN ($2,$3) AND \"t\".\"deleted_at\" IS NULL");
  EXPECT_EQ(Show(st.params), (Strings{"time", "1", "2"}));
  // Lifts soft deletion on the same query: its key conditions remain, but the statement becomes a
  // real DELETE.
  q.Unscoped();
  EXPECT_EQ(q.DeleteSql().sql, "DELETE FROM \"t\" WHERE \"t\".\"id\" IN (?,?)");
}

TEST(Query, InsertReturnsTheKeyPerDialect) {
  for (auto [d, sql] :
       {std::pair{Dialect::kMysql, "INSERT INTO `t` (`a`,`b`) VALUES (?,?)"},
        std::pair{Dialect::kPostgres, "INSERT INTO \"t\" (\"a\",\"b\") VALUES (?,?) RETURNING \"id\""},
        std::pair{Dialect::kSqlServer, "INSERT INTO \"t\" (\"a\",\"b\") OUTPUT INSERTED.\"id\" VALUES (?,?)"}}) {
    Query q(d);
    q.SetTable("t").SetKey("id");
    // The last argument asks for the new key. PostgreSQL appends RETURNING, SQL Server needs
    // OUTPUT between the column list and VALUES, and MySQL's text does not change.
    EXPECT_EQ(q.InsertSql({"a", "b"}, {ToValue(1), ToValue(2)}, true).sql, sql);
  }
}

TEST(Query, InsertOfManyRowsBindsTheirValuesInOrder) {
  Query q(Dialect::kMysql);
  q.SetTable("t").SetKey("id");
  auto st = q.InsertRowsSql({"a", "b"}, {{ToValue(1), ToValue(2)}, {ToValue(3), ToValue(4)}, {ToValue(5), ToValue(6)}});
  EXPECT_EQ(st.sql, "INSERT INTO `t` (`a`,`b`) VALUES (?,?),(?,?),(?,?)");
  // Fatal on a mismatch, because the loop below indexes six parameters. Rows are flattened one
  // after another, so the second row's 3 and 4 sit at positions 2 and 3.
  ASSERT_EQ(st.params.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(st.params[static_cast<std::size_t>(i)], ToValue(i + 1)) << i;
}

// A record described once: its shape gives the columns, key and time columns.
struct Part {
  int64_t Id = 0;
  std::string Name;
  std::vector<int64_t> Tags;  // not a column
  platform::sql::Time CreatedAt, DeletedAt;
  // Column names are derived from the given names, as in CreatedAt to created_at. Tags is
  // described too, but a plain vector without the JSON flag adds no column.
  static constexpr auto kFields = std::tuple{
      platform::record::field(&Part::Id, "Id", {.flags = platform::record::kKey | platform::record::kAutoIncrement}),
      platform::record::field(&Part::Name, "Name"),
      platform::record::field(&Part::Tags, "Tags"),
      platform::record::field(&Part::CreatedAt, "CreatedAt", {.flags = platform::record::kCreatedAt}),
      platform::record::field(&Part::DeletedAt, "DeletedAt", {.flags = platform::record::kDeletedAt}),
  };
};
struct Holder {
  Part Inner;
  std::string Extra;
  // Embedding splices Part's columns in at this position without a prefix, and Part's key and time
  // columns become the holder's own. The explicit column name overrides the derived one.
  static constexpr auto kFields = std::tuple{
      platform::record::field(&Holder::Inner, "Inner", {.flags = platform::record::kEmbedded}),
      platform::record::field(&Holder::Extra, "Extra", {.column = "extra_col"}),
  };
};

TEST(Shape, ComesFromTheDescription) {
  const Shape& s = ShapeOf<Holder>();
  EXPECT_EQ(s.columns, (Strings{"id", "name", "created_at", "deleted_at", "extra_col"}));
  EXPECT_EQ(s.key, "id");
  EXPECT_TRUE(s.auto_increment);
  EXPECT_EQ(s.created_at, "created_at");
  EXPECT_EQ(s.deleted_at, "deleted_at");
  // From takes the soft-delete column from the shape, so the WHERE clause appears although no
  // condition was added.
  Query q = From<Holder>(Dialect::kMysql, "holders");
  EXPECT_EQ(
      q.SelectSql(s.columns).sql,
      "SELECT `holders`.`id`,`holders`.`name`,`holders`.`created_at`,`holders`.`deleted_at`,`holders`.`extra_col` "
      "FROM `holders` WHERE `holders`.`deleted_at` IS NULL");
}

}  // namespace

namespace {
TEST(SqlLogLevel, FollowsTheLoggerLevel) {
  using L = platform::log::Level;
  using platform::sql::LogLevel;
  using platform::sql::LogLevelFor;
  // Six logger levels fold onto three: everything below kWarn gives kInfo, and kFatal shares
  // kError.
  EXPECT_EQ(LogLevelFor(L::kTrace), LogLevel::kInfo);
  EXPECT_EQ(LogLevelFor(L::kDebug), LogLevel::kInfo);
  EXPECT_EQ(LogLevelFor(L::kInfo), LogLevel::kInfo);
  EXPECT_EQ(LogLevelFor(L::kWarn), LogLevel::kWarn);
  EXPECT_EQ(LogLevelFor(L::kError), LogLevel::kError);
  EXPECT_EQ(LogLevelFor(L::kFatal), LogLevel::kError);
}
}  // namespace
