/*
 * Runs RebuildMenuPaths against a real sys_menu table, once for each SQL dialect, and reads the
 * table back to judge the result. The fixture creates the table in its own scratch database, rows
 * go in through add, and paths() returns what is stored, keyed by menu id. Because whole maps are
 * compared, a row changed by mistake fails the test just as a stale one does.
 */
#include <gtest/gtest.h>

#include <map>

#include "cmd/migrate/migration/models/models.h"
#include "scratch_db.h"

namespace {

namespace sql = platform::sql;
namespace models = cmd::migrate::migration::models;
using sql::Dialect;

class MenuPathsOn : public ::testing::TestWithParam<Dialect> {
 protected:
  MenuPathsOn() : scratch(GetParam(), "menu_paths") {}
  void SetUp() override {
    // PostgreSQL has no DATETIME type, so both time columns take the name that fits the dialect.
    const std::string time = GetParam() == Dialect::kMysql ? "DATETIME" : "TIMESTAMP";
    ASSERT_TRUE(
        scratch.db().Exec({"CREATE TABLE sys_menu (menu_id BIGINT PRIMARY KEY, parent_id BIGINT, "
                           "paths VARCHAR(128), updated_at " +
                               time + ", deleted_at " + time + ")",
                           {}}));
  }
  // Leaves updated_at out of the insert, so it starts as NULL; the rebuild test relies on that to
  // see whether the column was written. The deletion mark is spliced in as SQL text because
  // CURRENT_TIMESTAMP is an expression and cannot be a bound value.
  void add(int64_t id, int64_t parent, const std::string& paths, bool deleted = false) {
    ASSERT_TRUE(scratch.db().Exec({"INSERT INTO sys_menu (menu_id, parent_id, paths, deleted_at) VALUES (?, ?, ?, " +
                                       std::string(deleted ? "CURRENT_TIMESTAMP" : "NULL") + ")",
                                   {id, parent, paths}}));
  }
  std::map<int64_t, std::string> paths() {
    std::map<int64_t, std::string> out;
    EXPECT_TRUE(scratch.db().Raw({"SELECT menu_id, paths FROM sys_menu", {}},
                                 [&](const sql::Row& r) { out[r.Int(0)] = r.Text(1); }));
    return out;
  }
  testsupport::ScratchDatabase scratch;
};

TEST_P(MenuPathsOn, RebuildsFromTheRootsDown) {
  add(5, 2, "stale");
  add(2, 0, "");
  add(10, 5, "");        // a grandchild: its parent is rewritten earlier in the same pass
  add(7, 99, "kept-7");  // no such parent
  add(9, 0, "gone", true);
  add(8, 9, "kept-8");  // a soft-deleted parent
  ASSERT_TRUE(models::RebuildMenuPaths(scratch.db()));
  EXPECT_EQ(paths(), (std::map<int64_t, std::string>{
                         {2, "/0/2"}, {5, "/0/2/5"}, {7, "kept-7"}, {8, "kept-8"}, {9, "gone"}, {10, "/0/2/5/10"}}));
  // Only the paths are written: the update time stays as it was.
  int64_t touched = -1;
  ASSERT_TRUE(scratch.db().Raw({"SELECT COUNT(*) FROM sys_menu WHERE updated_at IS NOT NULL", {}},
                               [&](const sql::Row& r) { touched = r.Int(0); }));
  EXPECT_EQ(touched, 0);
}

TEST_P(MenuPathsOn, AnEmptyTableIsNoFailure) { EXPECT_TRUE(models::RebuildMenuPaths(scratch.db())); }

TEST_P(MenuPathsOn, AnotherReadFailureFailsTheRebuild) {
  add(5, 2, "");
  // The table and its row remain, but paths can no longer be read. That must come back as false,
  // unlike the empty table above, which counts as success.
  ASSERT_TRUE(scratch.db().Exec({"ALTER TABLE sys_menu DROP COLUMN paths", {}}));
  EXPECT_FALSE(models::RebuildMenuPaths(scratch.db()));
}

INSTANTIATE_TEST_SUITE_P(Servers, MenuPathsOn, ::testing::Values(Dialect::kMysql, Dialect::kPostgres),
                         [](const auto& info) { return info.param == Dialect::kMysql ? "MariaDB" : "PostgreSQL"; });

}  // namespace
