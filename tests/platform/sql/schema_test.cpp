/*
 * Checks table creation and migration twice: as exact statement text for three dialects, and by
 * running it on MariaDB and PostgreSQL servers. SpecOf turns a record description into a table
 * spec, from which CreateTableSql and AddColumnSql build statements that depend on their order,
 * the table coming before its indexes. AutoMigrate brings a live table up to a record's
 * description. The live tests share a fixture that sets up a scratch database and a connection
 * before each test. Banned and OldBanned describe one table at two stages, so migrating from the
 * older to the newer shows what gets added.
 */
#include "platform/sql/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/sql/database.h"
#include "scratch_db.h"

namespace {

using namespace platform::sql;
namespace rec = platform::record;

// The member's type and its size choose the column type: UserId with size 128 becomes varchar(128)
// in MySQL, while Note without a size becomes longtext. The apostrophe in Note's comment is there
// to be escaped.
struct Banned {
  int64_t Id = 0;
  std::string UserId;
  int32_t Level = 0;
  bool Active = false;
  std::string Note;
  int64_t CreateBy = 0;
  Time DeletedAt;
  static constexpr auto kFields = std::tuple{
      rec::field(&Banned::Id, "Id", {.flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&Banned::UserId, "UserId", {.size = 128}),
      rec::field(&Banned::Level, "Level"),
      rec::field(&Banned::Active, "Active"),
      rec::field(&Banned::Note, "Note", {.comment = "it's a note"}),
      rec::field(&Banned::CreateBy, "CreateBy", {.comment = "创建者", .indexed = true}),
      rec::field(&Banned::DeletedAt, "DeletedAt", {.flags = rec::kDeletedAt, .indexed = true}),
  };
};

// The same record before it had a note and an index on its creator.
struct OldBanned {
  int64_t Id = 0;
  std::string UserId;
  int32_t Level = 0;
  bool Active = false;
  int64_t CreateBy = 0;
  Time DeletedAt;
  static constexpr auto kFields = std::tuple{
      rec::field(&OldBanned::Id, "Id", {.flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&OldBanned::UserId, "UserId", {.size = 128}),
      rec::field(&OldBanned::Level, "Level"),
      rec::field(&OldBanned::Active, "Active"),
      rec::field(&OldBanned::CreateBy, "CreateBy"),
      rec::field(&OldBanned::DeletedAt, "DeletedAt", {.flags = rec::kDeletedAt, .indexed = true}),
  };
};

// A text key with no declared size. MySQL cannot use an unbounded text column as a key, so
// varchar(191) is expected where Note gets longtext.
struct Keyed {
  std::string Version;
  Time ApplyTime;
  static constexpr auto kFields = std::tuple{
      rec::field(&Keyed::Version, "Version", {.flags = rec::kKey}),
      rec::field(&Keyed::ApplyTime, "ApplyTime", {.flags = rec::kCreatedAt}),
  };
};

// Keeps the order of the statements and drops their parameters.
std::vector<std::string> texts(const std::vector<Statement>& statements) {
  std::vector<std::string> out;
  for (const auto& s : statements) out.push_back(s.sql);
  return out;
}

TEST(SchemaText, CreateTablePerDialect) {
  const auto spec = SpecOf<Banned>("ban");
  // The table options follow the closing bracket of CREATE TABLE and do not touch the index
  // statements. MySQL takes column comments inline, so the table and its two indexes make three
  // statements.
  EXPECT_EQ(texts(CreateTableSql(Dialect::kMysql, spec, "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")),
            (std::vector<std::string>{
                "CREATE TABLE `ban` (`id` bigint NOT NULL AUTO_INCREMENT, `user_id` varchar(128), `level` int, "
                "`active` boolean, `note` longtext COMMENT 'it''s a note', `create_by` bigint COMMENT '创建者', "
                "`deleted_at` datetime, PRIMARY KEY (`id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                "CREATE INDEX `idx_ban_create_by` ON `ban` (`create_by`)",
                "CREATE INDEX `idx_ban_deleted_at` ON `ban` (`deleted_at`)",
            }));
  // PostgreSQL has no inline column comments, so each one becomes a statement of its own between
  // the table and its indexes, five in all.
  EXPECT_EQ(texts(CreateTableSql(Dialect::kPostgres, spec)),
            (std::vector<std::string>{
                R"(CREATE TABLE "ban" ("id" bigserial, "user_id" varchar(128), "level" integer, "active" boolean, )"
                R"("note" text, "create_by" bigint, "deleted_at" timestamp, PRIMARY KEY ("id")))",
                R"(COMMENT ON COLUMN "ban"."note" IS 'it''s a note')",
                R"(COMMENT ON COLUMN "ban"."create_by" IS '创建者')",
                R"(CREATE INDEX "idx_ban_create_by" ON "ban" ("create_by"))",
                R"(CREATE INDEX "idx_ban_deleted_at" ON "ban" ("deleted_at"))",
            }));
  // No column comment appears in SQL Server's text, which leaves three statements. Text columns
  // become nvarchar and the generated key is an IDENTITY.
  EXPECT_EQ(
      texts(CreateTableSql(Dialect::kSqlServer, spec)),
      (std::vector<std::string>{
          R"(CREATE TABLE "ban" ("id" bigint IDENTITY(1,1) NOT NULL, "user_id" nvarchar(128), "level" int, )"
          R"("active" bit, "note" nvarchar(max), "create_by" bigint, "deleted_at" datetime2, PRIMARY KEY ("id")))",
          R"(CREATE INDEX "idx_ban_create_by" ON "ban" ("create_by"))",
          R"(CREATE INDEX "idx_ban_deleted_at" ON "ban" ("deleted_at"))",
      }));
}

TEST(SchemaText, TextKeyAndAddedColumn) {
  EXPECT_EQ(texts(CreateTableSql(Dialect::kMysql, SpecOf<Keyed>("mig"), "ENGINE=InnoDB CHARSET=utf8mb4")),
            (std::vector<std::string>{"CREATE TABLE `mig` (`version` varchar(191) NOT NULL, `apply_time` datetime, "
                                      "PRIMARY KEY (`version`)) ENGINE=InnoDB CHARSET=utf8mb4"}));
  const auto spec = SpecOf<Banned>("ban");
  // The index counts kFields from zero: Id, UserId, Level, Active, Note. A field inserted above
  // Note would shift it. The column's comment follows as a second statement, since the column must
  // exist first.
  EXPECT_EQ(texts(AddColumnSql(Dialect::kPostgres, spec, spec.columns[4])),
            (std::vector<std::string>{R"(ALTER TABLE "ban" ADD COLUMN "note" text)",
                                      R"(COMMENT ON COLUMN "ban"."note" IS 'it''s a note')"}));
  // SQL Server's ALTER TABLE takes ADD without the word COLUMN.
  EXPECT_EQ(texts(AddColumnSql(Dialect::kSqlServer, spec, spec.columns[1])),
            (std::vector<std::string>{R"(ALTER TABLE "ban" ADD "user_id" nvarchar(128))"}));
}

class AutoMigrateOn : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam(), "automigrate");
    OpenOptions o;
    o.dialect = GetParam();
    o.source = scratch->source();
    o.limits.max_idle = 2;
    o.log_level = LogLevel::kSilent;
    auto opened = Database::Open(o);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so db is not used while it is
    // still null.
    ASSERT_TRUE(opened) << opened.error().message;
    db = *opened;
    table = "automigrate";
  }
  // The column must be one of Banned's, or c stays null when the name is built. Banned's spec also
  // serves for a table made from OldBanned, as the index name comes from the table and column, as
  // in idx_ban_create_by.
  bool has_index(const std::string& column) {
    const auto spec = SpecOf<Banned>(table);
    const ColumnSpec* c = nullptr;
    for (const auto& col : spec.columns)
      if (col.name == column) c = &col;
    Statement st;
    // MySQL's catalog view spans all databases on the server, hence the filter on the current one;
    // pg_indexes shows the connected database only.
    if (GetParam() == Dialect::kMysql)
      st = {"SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = DATABASE() AND index_name = ?",
            {IndexName(spec, *c)}};
    else
      st = {"SELECT COUNT(*) FROM pg_indexes WHERE indexname = ?", {IndexName(spec, *c)}};
    int64_t n = 0;
    // A COUNT gives one row, so the callback sets n once. If the query fails, the failure is
    // recorded and n stays 0.
    EXPECT_TRUE(db->Raw(st, [&](const Row& r) { n = r.Int(0); }));
    return n > 0;
  }
  // Members are destroyed in reverse order of declaration, so the fixture lets go of its
  // connection before the scratch database goes. Moving this below db would turn that round.
  std::unique_ptr<testsupport::ScratchDatabase> scratch;  // outlives db
  std::shared_ptr<Database> db;
  std::string table;
};

TEST_P(AutoMigrateOn, CreatesTheTableAndAgainChangesNothing) {
  ASSERT_TRUE(AutoMigrate<Banned>(*db, table));
  auto columns = ExistingColumns(*db, table);
  ASSERT_TRUE(columns);
  // Sorted because the check is about which columns exist, not the order in which the server lists
  // them.
  std::sort(columns->begin(), columns->end());
  EXPECT_EQ(*columns,
            (std::vector<std::string>{"active", "create_by", "deleted_at", "id", "level", "note", "user_id"}));
  EXPECT_TRUE(has_index("create_by"));
  EXPECT_TRUE(has_index("deleted_at"));

  Banned b;
  b.UserId = "u1";
  ASSERT_TRUE(db->Create(table, b));
  // Create writes the generated key back into the record; the first row of a new table gets 1.
  EXPECT_EQ(b.Id, 1);
  // The second run finds the table whole and leaves its row alone.
  ASSERT_TRUE(AutoMigrate<Banned>(*db, table));
  EXPECT_EQ(*db->Count(From<Banned>(GetParam(), table)), 1);
  // A text over its size is refused by the column.
  Banned long_one;
  // One character more than varchar(128) holds. MariaDB refuses it only in strict SQL mode;
  // otherwise it would cut the text and accept the row.
  long_one.UserId = std::string(129, 'x');
  EXPECT_FALSE(db->Create(table, long_one));
}

TEST_P(AutoMigrateOn, AddsMissingColumnsAndIndexesAndKeepsRows) {
  ASSERT_TRUE(AutoMigrate<OldBanned>(*db, table));
  OldBanned old;
  old.UserId = "kept";
  old.CreateBy = 7;
  ASSERT_TRUE(db->Create(table, old));
  // Shows that the index is absent beforehand, so finding it later proves that the second
  // migration made it.
  EXPECT_FALSE(has_index("create_by"));

  ASSERT_TRUE(AutoMigrate<Banned>(*db, table));
  EXPECT_TRUE(has_index("create_by"));
  std::vector<Banned> rows;
  ASSERT_TRUE(db->Find(From<Banned>(GetParam(), table), rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].UserId, "kept");
  EXPECT_EQ(rows[0].CreateBy, 7);
  // The column was added without a default, so the old row holds NULL there, and Find reads that
  // as an empty string.
  EXPECT_EQ(rows[0].Note, "");
}

TEST_P(AutoMigrateOn, AFailedStatementIsTheResult) {
  // A view is found like a table, but it cannot take a column.
  ASSERT_TRUE(db->Exec({"CREATE VIEW " + Quote(GetParam(), table) + " AS SELECT 1 AS x", {}}));
  auto r = AutoMigrate<Banned>(*db, table);
  // Dropped before the assertion, because a failing ASSERT leaves the test at once and would skip
  // the clean-up.
  db->Exec({"DROP VIEW " + Quote(GetParam(), table), {}});
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().message.empty());
}

// SQL Server is covered by the text tests alone. The lambda gives readable suffixes, which
// GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, AutoMigrateOn, ::testing::Values(Dialect::kMysql, Dialect::kPostgres),
                         [](const auto& info) { return info.param == Dialect::kMysql ? "MariaDB" : "PostgreSQL"; });

}  // namespace
