#include "platform/sql/data_source.h"

#include <gtest/gtest.h>

namespace {

using platform::sql::DataSource;
using platform::sql::Dialect;
using platform::sql::MaskDataSource;
using platform::sql::ParseDataSource;

struct ParseCase {
  Dialect dialect;
  std::string source;
  std::string host;
  int port;
  std::string user, password, database;
};
// Printed in the tests' names as the case's own text, not its bytes (which
// hold heap addresses and so would rename the tests from build to build).
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.source; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsEveryField) {
  const auto& c = GetParam();
  auto ds = ParseDataSource(c.dialect, c.source);
  ASSERT_TRUE(ds) << ds.error().text;
  EXPECT_EQ(ds->host, c.host);
  EXPECT_EQ(ds->port, c.port);
  EXPECT_EQ(ds->user, c.user);
  EXPECT_EQ(ds->password, c.password);
  EXPECT_EQ(ds->database, c.database);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseTest,
    ::testing::Values(
        ParseCase{Dialect::kMysql,
                  "root:secret@tcp(127.0.0.1:3306)/brandel?charset=utf8mb4&parseTime=True&loc=Local&timeout=1000ms",
                  "127.0.0.1", 3306, "root", "secret", "brandel"},
        // The password may hold '@', ':' and '/': the credentials end at the last '@'.
        ParseCase{Dialect::kMysql, "u:p@ss:w/rd@tcp(db.local:33306)/x", "db.local", 33306, "u", "p@ss:w/rd", "x"},
        ParseCase{Dialect::kMysql, "u@tcp(h)/d", "h", 3306, "u", "", "d"},
        ParseCase{Dialect::kMysql, "/d", "127.0.0.1", 3306, "", "", "d"},
        ParseCase{Dialect::kPostgres, "host=127.0.0.1 port=5432 user=u password=secret dbname=d sslmode=disable",
                  "127.0.0.1", 5432, "u", "secret", "d"},
        ParseCase{Dialect::kPostgres, "host = h  user='o\\'neil' password='a b\\\\c' dbname=d", "h", 0, "o'neil",
                  "a b\\c", "d"},
        ParseCase{Dialect::kPostgres, "postgres://u:s%40cret@h:5433/d?sslmode=disable", "h", 5433, "u", "s@cret", "d"},
        ParseCase{Dialect::kPostgres, "postgresql://u@h/d", "h", 0, "u", "", "d"},
        ParseCase{Dialect::kSqlServer, "sqlserver://sa:Str0ng%21@10.0.0.5:1433?database=admin", "10.0.0.5", 1433, "sa",
                  "Str0ng!", "admin"},
        ParseCase{Dialect::kSqlServer, "sqlserver://sa:pw@h?database=d&encrypt=disable", "h", 1433, "sa", "pw", "d"}));

TEST(ParseDataSource, MysqlParametersBecomeOptions) {
  auto ds = ParseDataSource(Dialect::kMysql, "u:p@tcp(h:1)/d?charset=utf8mb4,utf8&timeout=1500ms&readTimeout=2s&x=y");
  ASSERT_TRUE(ds) << ds.error().text;
  EXPECT_EQ(ds->charset, "utf8mb4");
  EXPECT_EQ(ds->connect_timeout_seconds, 2);
  EXPECT_EQ(ds->read_timeout_seconds, 2);
}

TEST(ParseDataSource, PostgresExtraKeywordsPassThrough) {
  auto ds = ParseDataSource(Dialect::kPostgres, "host=h sslmode=disable application_name=console");
  ASSERT_TRUE(ds) << ds.error().text;
  ASSERT_EQ(ds->options.size(), 2u);
  EXPECT_EQ(ds->options[0], (std::pair<std::string, std::string>{"sslmode", "disable"}));
}

TEST(ParseDataSource, FailuresNeverQuoteTheSource) {
  const std::string secret = "Sup3rSecret";
  const std::pair<Dialect, std::string> bad[] = {
      {Dialect::kMysql, "u:" + secret + "@tcp(h:1"},
      {Dialect::kMysql, "u:" + secret},
      {Dialect::kMysql, "u:" + secret + "@tcp(h)/d?timeout=" + secret},
      {Dialect::kPostgres, "host=h password='" + secret},
      {Dialect::kPostgres, "host=h " + secret},
      {Dialect::kSqlServer, "mssql://sa:" + secret + "@h"},
      {Dialect::kSqlServer, "sqlserver://sa:" + secret + "%zz@h"},
  };
  for (const auto& [d, src] : bad) {
    auto ds = ParseDataSource(d, src);
    ASSERT_FALSE(ds) << src;
    EXPECT_EQ(ds.error().text.find(secret), std::string::npos) << ds.error().text;
  }
}

struct MaskCase {
  std::string source;
  std::string masked;
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.source; }

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, HidesThePassword) { EXPECT_EQ(MaskDataSource(GetParam().source), GetParam().masked); }

INSTANTIATE_TEST_SUITE_P(
    Forms, MaskTest,
    ::testing::Values(
        MaskCase{"root:secret@tcp(127.0.0.1:3306)/brandel?charset=utf8mb4",
                 "root:******@tcp(127.0.0.1:3306)/brandel?charset=utf8mb4"},
        MaskCase{"u:p@ss:w/rd@tcp(h:1)/x", "u:******@tcp(h:1)/x"}, MaskCase{"u@tcp(h:1)/x", "u@tcp(h:1)/x"},
        MaskCase{"host=h user=u password=secret dbname=d", "host=h user=u password=****** dbname=d"},
        MaskCase{"host=h password = 'a b\\' c' dbname=d", "host=h password = ****** dbname=d"},
        MaskCase{"postgres://u:secret@h:5432/d?sslmode=disable", "postgres://u:******@h:5432/d?sslmode=disable"},
        MaskCase{"postgres://u@h/d?password=secret", "postgres://u@h/d?password=******"},
        MaskCase{"sqlserver://sa:secret@h:1433?database=d", "sqlserver://sa:******@h:1433?database=d"},
        // Malformed sources are masked as well.
        MaskCase{"u:secret@tcp(h:1", "u:******@tcp(h:1"}, MaskCase{"u:secret", "u:******"},
        MaskCase{"host=h password='secret", "host=h password=******"},
        MaskCase{"sqlserver://sa:sec@ret@h", "sqlserver://sa:******@h"},
        MaskCase{"server=h;user id=sa;Password=secret;database=d", "server=h;user id=sa;Password=******;database=d"},
        MaskCase{"", ""}));

}  // namespace
