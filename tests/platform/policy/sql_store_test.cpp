// The policy store over "sys_casbin_rule" of a private MariaDB database.
#include "platform/policy/sql_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "scratch_db.h"

namespace {

namespace sql = platform::sql;
using platform::policy::Rule;

// Gives each test its own fixture object, and with it a fresh ScratchDatabase and a handle to it.
// The tests open the store over that handle and count rows directly, so they can compare the table
// with what the engine holds.
class PolicyStore : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = scratch_.Handle();
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests may use
    // db_ without checking it.
    ASSERT_TRUE(db_);
  }
  // The result of the query is dropped, but n starts at -1, so a failed query returns a count that
  // no test expects. The condition is pasted into the statement as it is, so pass SQL literals
  // written in the test.
  int64_t rows(const std::string& where = "1=1") {
    int64_t n = -1;
    (void)db_->Raw({"SELECT COUNT(*) FROM sys_casbin_rule WHERE " + where}, [&](const sql::Row& r) { n = r.Int(0); });
    return n;
  }

  // Declared before db_ so that it is destroyed after it: members go in reverse order, and the
  // fixture's handle is released first.
  testsupport::ScratchDatabase scratch_{sql::Dialect::kMysql, "brandel_policy"};
  std::shared_ptr<sql::Database> db_;
};

TEST_F(PolicyStore, TableIsCreatedAndTheEngineAgreesWithIt) {
  auto store = platform::policy::SqlStore::Open(db_);
  ASSERT_TRUE(store) << store.error().text;
  ASSERT_TRUE(platform::policy::SqlStore::Open(db_));  // a second open finds the table
  platform::policy::Engine engine(*store);
  ASSERT_TRUE(engine.LoadPolicy());
  EXPECT_TRUE(engine.Policies().empty());

  ASSERT_TRUE(engine.AddPolicies({{"editor", "/api/v1/sys-user/:id", "GET"},
                                  {"editor", "/api/v1/sys-post", "*"},
                                  {"ops", "/api/v1/sys-post", "GET"}}));
  EXPECT_EQ(rows("ptype = 'p'"), 3);
  // A row of another kind is not a policy.
  ASSERT_TRUE(db_->Exec({"INSERT INTO sys_casbin_rule (ptype, v0, v1) VALUES ('g', 'u', 'editor')"}));
  // A second engine fills itself from the table, so equality shows that the rules were written and
  // read back unchanged and in order.
  platform::policy::Engine fresh(*store);
  ASSERT_TRUE(fresh.LoadPolicy());
  EXPECT_EQ(fresh.Policies(), engine.Policies());

  EXPECT_FALSE(engine.RemoveSubject(""));
  // Three policies plus the row of kind 'g'.
  EXPECT_EQ(rows(), 4);
  ASSERT_TRUE(engine.RemoveSubject("editor"));
  // The 'g' row has "editor" in v1, not v0, so it is not counted here.
  EXPECT_EQ(rows("v0 = 'editor'"), 0);
  EXPECT_EQ(engine.Policies(), (std::vector<Rule>{{"ops", "/api/v1/sys-post", "GET"}}));
  // The second engine must load again before it can show a removal made through the first.
  ASSERT_TRUE(fresh.LoadPolicy());
  EXPECT_EQ(fresh.Policies(), engine.Policies());
}

TEST_F(PolicyStore, DroppedTableFailsTheReloadAndKeepsTheOldSet) {
  auto store = platform::policy::SqlStore::Open(db_);
  ASSERT_TRUE(store);
  platform::policy::Engine engine(*store);
  // Added without a load beforehand; the call both writes the row and puts the rule in force.
  ASSERT_TRUE(engine.AddPolicies({{"editor", "/x", "GET"}}));
  ASSERT_TRUE(db_->Exec({"DROP TABLE sys_casbin_rule"}));
  EXPECT_FALSE(engine.LoadPolicy());
  // The table is gone by now, so this answer has to come from the rules held in memory.
  auto allowed = engine.Enforce("editor", "/x", "GET");
  ASSERT_TRUE(allowed);
  EXPECT_TRUE(*allowed);
}

// Needs no database, since it looks at the statement text. The MySQL form is compared in full, the
// other two by their guard; SQL Server gets an OBJECT_ID test because it has no CREATE TABLE IF
// NOT EXISTS.
TEST(PolicyStoreSql, EachDialectCreatesTheTableWhenMissing) {
  using platform::policy::SqlStore;
  EXPECT_EQ(SqlStore::CreateTableSql(sql::Dialect::kMysql),
            "CREATE TABLE IF NOT EXISTS `sys_casbin_rule` (`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, `ptype` "
            "VARCHAR(100), `v0` VARCHAR(100), `v1` VARCHAR(100), `v2` VARCHAR(100), `v3` VARCHAR(100), `v4` "
            "VARCHAR(100), `v5` VARCHAR(100), `v6` VARCHAR(25), `v7` VARCHAR(25), PRIMARY KEY (`id`))");
  EXPECT_TRUE(
      SqlStore::CreateTableSql(sql::Dialect::kPostgres).starts_with("CREATE TABLE IF NOT EXISTS \"sys_casbin_rule\""));
  EXPECT_TRUE(
      SqlStore::CreateTableSql(sql::Dialect::kSqlServer).starts_with("IF OBJECT_ID(N'sys_casbin_rule', N'U') IS NULL"));
}

}  // namespace
