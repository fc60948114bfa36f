/*
 * Checks how ExecSql splits a script into statements, runs them and reports failures, and which
 * scripts InitDb runs for each driver. The ExecSqlOn cases send small scripts to real servers
 * through run(), then compare the table's rows and the captured output. The InitDb cases need no
 * server: they write scripts into a temporary working directory and hand InitDb a Recorder, which
 * keeps the statement texts in order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "cmd/migrate/migration/models/init_db.h"
#include "platform/sql/database.h"
#include "process.h"
#include "scratch_db.h"

namespace {

namespace sql = platform::sql;
namespace models = cmd::migrate::migration::models;
using sql::Dialect;

class ExecSqlOn : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam(), "exec_sql");
    sql::OpenOptions o;
    o.dialect = GetParam();
    o.source = scratch->source();
    o.limits.max_idle = 2;
    o.log_level = sql::LogLevel::kSilent;
    auto opened = sql::Database::Open(o);
    ASSERT_TRUE(opened) << opened.error().message;
    db = *opened;
    table = "exec_sql";
  }

  // Runs `script` (where @T stands for the test's table) and keeps what it
  // printed and logged.
  sql::Result<void> run(std::string script) {
    // The search resumes behind the inserted name, so replaced text is never scanned again. In
    // "CREATE TABLE @T" the mark is at 13, and with the eight letters of exec_sql the next search
    // starts at 21.
    for (size_t at = script.find("@T"); at != std::string::npos; at = script.find("@T", at + table.size()))
      script.replace(at, 2, table);
    dir.Write("script.sql", script);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto r = models::ExecSql(*db, dir.path() + "/script.sql");
    // Both captures must end before returning: googletest allows one capture per stream at a time,
    // and the next run() starts new ones.
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return r;
  }
  std::vector<std::string> values() {
    std::vector<std::string> v;
    EXPECT_TRUE(
        db->Raw({"SELECT v FROM " + table + " ORDER BY id", {}}, [&](const sql::Row& r) { v.push_back(r.Text(0)); }));
    return v;
  }
  bool table_exists() {
    int64_t n = 0;
    // Limits the lookup to the connection's own schema, so a table of the same name elsewhere on
    // the server doesn't count.
    const std::string schema = GetParam() == Dialect::kMysql ? "DATABASE()" : "current_schema()";
    EXPECT_TRUE(db->Raw(
        {"SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = " + schema + " AND table_name = ?",
         {table}},
        [&](const sql::Row& r) { n = r.Int(0); }));
    return n > 0;
  }

  // Members are destroyed in reverse order, so db is released before the scratch database it
  // points to.
  std::unique_ptr<testsupport::ScratchDatabase> scratch;  // outlives db
  std::shared_ptr<sql::Database> db;
  std::string table;
  testsupport::TempDir dir;
  std::string out, err;
};

// Ends with a semicolon and a newline, so a test can append its next statement directly.
constexpr const char* kCreate = "CREATE TABLE @T (id INTEGER PRIMARY KEY, v VARCHAR(64));\n";

TEST_P(ExecSqlOn, TwoStatementsBothRun) {
  ASSERT_TRUE(run(std::string(kCreate) + "INSERT INTO @T (id, v) VALUES (1, 'a');\n"));
  EXPECT_EQ(values(), (std::vector<std::string>{"a"}));
  // The read is announced with the file's text.
  EXPECT_NE(out.find("读取文件: " + dir.path() + "/script.sql\nCREATE TABLE " + table + " (id"), std::string::npos)
      << out;
}

// Only text closed by a semicolon is run. The remainder, here the insert of 'b', is dropped and
// the call still succeeds.
TEST_P(ExecSqlOn, ALastStatementWithoutSemicolonDoesNotRun) {
  ASSERT_TRUE(
      run(std::string(kCreate) + "INSERT INTO @T (id, v) VALUES (1, 'a');\nINSERT INTO @T (id, v) VALUES (2, 'b')"));
  EXPECT_EQ(values(), (std::vector<std::string>{"a"}));
}

// The comment has no semicolon of its own, so it forms one piece with the CREATE below it. That
// whole piece is printed without its semicolon and skipped, and the call reports success.
TEST_P(ExecSqlOn, ACommentLineWithACreateIsPrintedAndNotRun) {
  ASSERT_TRUE(run("-- the test table\nCREATE TABLE @T (id INTEGER PRIMARY KEY, v VARCHAR(64));\n"));
  EXPECT_FALSE(table_exists());
  EXPECT_NE(out.find("-- the test table\nCREATE TABLE " + table + " (id INTEGER PRIMARY KEY, v VARCHAR(64))\n"),
            std::string::npos)
      << out;
}

// The blank piece reaches the server as a lone semicolon. Whether or not the server refuses it,
// the script goes on to the insert.
TEST_P(ExecSqlOn, WhiteSpaceBetweenTwoSemicolons) {
  ASSERT_TRUE(run(std::string(kCreate) + "  \n ;\nINSERT INTO @T (id, v) VALUES (1, 'after');\n"));
  EXPECT_EQ(values(), (std::vector<std::string>{"after"}));
  // MySQL refuses the empty statement with "Query was empty": logged, passed over.
  if (GetParam() == Dialect::kMysql) {
    EXPECT_NE(err.find("error sql: ;\n"), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
}

// A semicolon inside quotes must not end the statement, nor may the dashes there turn it into a
// comment. The doubled quote in 'it''s' is stored as a single one.
TEST_P(ExecSqlOn, ALiteralHoldingSemicolonAndDashesIsOneStatement) {
  ASSERT_TRUE(run(std::string(kCreate) + "INSERT INTO @T (id, v) VALUES (1, 'a;b -- c'), (2, 'it''s');\n"));
  EXPECT_EQ(values(), (std::vector<std::string>{"a;b -- c", "it's"}));
  EXPECT_EQ(err, "");
}

TEST_P(ExecSqlOn, AStatementOverThreeLines) {
  ASSERT_TRUE(run(std::string(kCreate) + "INSERT INTO @T (id, v)\nVALUES\n(1, 'three lines');\n"));
  EXPECT_EQ(values(), (std::vector<std::string>{"three lines"}));
}

// Unlike an empty statement, a real error stops the script: row 3 is never inserted. Row 1 stays,
// as the statements before the error are not rolled back.
TEST_P(ExecSqlOn, ARefusedStatementEndsTheScript) {
  auto r = run(std::string(kCreate) + "INSERT INTO @T (id, v) VALUES (1, 'a');\nINSERT INTO @T (nope) VALUES (2);\n" +
               "INSERT INTO @T (id, v) VALUES (3, 'c');\n");
  ASSERT_FALSE(r);
  EXPECT_NE(err.find("error sql: INSERT INTO " + table + " (nope) VALUES (2);\n"), std::string::npos) << err;
  EXPECT_EQ(values(), (std::vector<std::string>{"a"}));
}

TEST_P(ExecSqlOn, AMissingScript) {
  testing::internal::CaptureStdout();
  // Calls ExecSql directly, because run() would first create the script.
  auto r = models::ExecSql(*db, dir.path() + "/absent.sql");
  out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(r);
  EXPECT_EQ(out,
            "数据库基础数据初始化脚本读取失败！原因:open " + dir.path() + "/absent.sql: No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, ExecSqlOn, ::testing::Values(Dialect::kMysql, Dialect::kPostgres),
                         [](const auto& info) { return info.param == Dialect::kMysql ? "MariaDB" : "PostgreSQL"; });

// Records the statements it is given instead of running them.
class Recorder final : public sql::Executor {
 public:
  explicit Recorder(Dialect d) : d_(d) {}
  Dialect dialect() const override { return d_; }
  sql::Result<int64_t> Run(const sql::Statement& st, sql::Access, std::string_view, const sql::RowSink*,
                           const platform::log::Logger&) override {
    statements.push_back(st.sql);
    // Reports success with zero rows, so the caller moves on to its next statement; the row sink
    // is never called.
    return 0;
  }
  sql::Result<int64_t> RunInsert(const sql::Statement& st, std::string_view, bool,
                                 const platform::log::Logger&) override {
    statements.push_back(st.sql);
    return 0;
  }
  std::vector<std::string> statements;

 private:
  Dialect d_;
};

// The script paths are relative, such as config/db.sql, so the test moves the process into its
// temporary directory. The working directory belongs to the whole process and must be restored in
// TearDown, before the directory member is destroyed.
class InWorkingDir : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override { std::filesystem::current_path(previous); }
  testsupport::TempDir dir;
  std::filesystem::path previous;
};

// Order matters: the MySQL pair encloses db.sql, and pg.sql follows it. A driver without extra
// scripts, or an empty name, gets db.sql alone.
TEST(ScriptsFor, EachDriverItsScriptsInOrder) {
  EXPECT_EQ(models::ScriptsFor("mysql"),
            (std::vector<std::string>{"config/db-begin-mysql.sql", "config/db.sql", "config/db-end-mysql.sql"}));
  EXPECT_EQ(models::ScriptsFor("postgres"), (std::vector<std::string>{"config/db.sql", "config/pg.sql"}));
  EXPECT_EQ(models::ScriptsFor("sqlserver"), (std::vector<std::string>{"config/db.sql"}));
  EXPECT_EQ(models::ScriptsFor(""), (std::vector<std::string>{"config/db.sql"}));
}

TEST_F(InWorkingDir, SqlServerRunsDbSqlAlone) {
  // All four scripts exist and each selects its own name, so the recorded text shows which files
  // were read.
  for (const char* name : {"db-begin-mysql.sql", "db.sql", "db-end-mysql.sql", "pg.sql"})
    dir.Write(std::string("config/") + name, std::string("SELECT '") + name + "';\n");
  Recorder rec(Dialect::kSqlServer);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(models::InitDb(rec, "sqlserver"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(rec.statements, (std::vector<std::string>{"SELECT 'db.sql';"}));
}

TEST_F(InWorkingDir, TheFirstFailingScriptStopsTheSeed) {
  // pg.sql is left out so that the second script fails to open. The statement from db.sql has
  // already run by then, and the error still reaches the caller.
  dir.Write("config/db.sql", "SELECT 1;\n");
  Recorder rec(Dialect::kPostgres);
  testing::internal::CaptureStdout();
  auto r = models::InitDb(rec, "postgres");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(r);
  EXPECT_EQ(rec.statements, (std::vector<std::string>{"SELECT 1;"}));
  EXPECT_NE(out.find("数据库基础数据初始化脚本读取失败！原因:open config/pg.sql: No such file or directory"),
            std::string::npos);
}

}  // namespace
