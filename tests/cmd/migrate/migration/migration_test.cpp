/*
 * Checks how version keys are cut from source paths, the order in which the registry hands them
 * out, and which versions a migration run applies. The registry cases need no server, while the
 * PendingOn cases run once per dialect against a scratch database. Those first create
 * sys_migration, because that table decides which versions are still pending and takes the row for
 * each one that succeeds.
 */
#include "cmd/migrate/migration/migration.h"

#include <gtest/gtest.h>

#include "cmd/migrate/migration/models/models.h"
#include "platform/sql/schema.h"
#include "scratch_db.h"

namespace {

namespace sql = platform::sql;
namespace migration = cmd::migrate::migration;
namespace models = cmd::migrate::migration::models;

// Kept in ascending order, because the tests take front() as the version already applied and the
// rest as the expected run. All keys have 13 digits, so text order and numeric order agree.
const std::vector<std::string> kNineKeys = {"1599190683659", "1653638869132", "1696906842491",
                                            "1696907406798", "1697622631487", "1697622749324",
                                            "1697622872966", "1697697556363", "1697697688605"};

TEST(Registry, EveryVersionFileRegistersItselfUnderItsKey) {
  EXPECT_EQ(migration::KeyOfSource("/src/cmd/migrate/migration/version/1599190683659_tables.cpp"), "1599190683659");
  EXPECT_EQ(migration::KeyOfSource("1697697688605_migrate.cpp"), "1697697688605");
  migration::RegisterVersions();
  // Compares the whole list, so a new version needs its key added to kNineKeys at its sorted
  // place.
  EXPECT_EQ(migration::Migrate().Keys(), kNineKeys);
}

TEST(Registry, KeysSortAsTexts) {
  migration::Migration registry;
  // Keys compare character by character, so "10" comes before "2"; numeric order would give 1, 2,
  // 10.
  for (const char* key : {"2", "10", "1"})
    registry.SetVersion(key, [](sql::Database&, const std::string&) -> sql::Result<void> { return {}; });
  EXPECT_EQ(registry.Keys(), (std::vector<std::string>{"1", "10", "2"}));
}

class PendingOn : public ::testing::TestWithParam<sql::Dialect> {
 protected:
  PendingOn() : scratch(GetParam(), "pending") {}
  testsupport::ScratchDatabase scratch;
};

// A database that holds only the first version gets the other eight, in
// key order, each recorded; the one it holds is counted on the log.
TEST_P(PendingOn, TheMissingVersionsRunInKeyOrder) {
  // The deleter does nothing because scratch owns the database; a default one would delete an
  // object this pointer doesn't own.
  auto db = std::shared_ptr<sql::Database>(&scratch.db(), [](sql::Database*) {});
  ASSERT_TRUE(sql::AutoMigrate<models::Migration>(*db, "sys_migration"));
  ASSERT_TRUE(models::RecordVersion(*db, kNineKeys.front()));

  migration::Migration registry;
  std::vector<std::string> ran;
  // Replaced below: a second registration of a key wins (this one would end the process).
  registry.SetVersion(kNineKeys.back(), [](sql::Database&, const std::string&) -> sql::Result<void> {
    return std::unexpected(sql::Error{sql::Error::Kind::kUsage, "the replaced registration ran"});
  });
  // Registered out of order on purpose.
  for (auto it = kNineKeys.rbegin(); it != kNineKeys.rend(); ++it)
    registry.SetVersion(*it, [&ran](sql::Database& d, const std::string& version) {
      ran.push_back(version);
      // Even an empty step goes through RunInTransaction, since that is what records the version.
      return migration::RunInTransaction(d, version, [](sql::Executor&) -> sql::Result<void> { return {}; });
    });
  registry.SetDb(db);
  testing::internal::CaptureStderr();
  registry.Migrate();
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(ran, std::vector<std::string>(kNineKeys.begin() + 1, kNineKeys.end()));
  // One row written by hand plus eight from the run.
  EXPECT_EQ(*db->Count(sql::From<models::Migration>(GetParam(), "sys_migration")), 9);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  // The run logs a single line, and it ends in the number of versions already held, here 1.
  EXPECT_TRUE(log.ends_with(" 1\n")) << log;
}

TEST_P(PendingOn, AFailedStepLeavesTheVersionUnrecorded) {
  ASSERT_TRUE(sql::AutoMigrate<models::Migration>(scratch.db(), "sys_migration"));
  auto r = migration::RunInTransaction(scratch.db(), "1697622631487", [](sql::Executor&) -> sql::Result<void> {
    return std::unexpected(sql::Error{sql::Error::Kind::kUsage, "refused"});
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "refused");
  // The step's error comes back unchanged and no row is kept for the key, so the version still
  // counts as pending.
  EXPECT_EQ(*scratch.db().Count(models::MigrationOf(GetParam(), "1697622631487")), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, PendingOn, ::testing::Values(sql::Dialect::kMysql, sql::Dialect::kPostgres),
                         [](const auto& info) {
                           return info.param == sql::Dialect::kMysql ? "MariaDB" : "PostgreSQL";
                         });

}  // namespace
