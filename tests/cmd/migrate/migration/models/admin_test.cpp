/*
 * Checks that WriteAdmin inserts the admin row with the given password hash when no live admin
 * exists, and otherwise leaves the table as it is. Each case starts from an empty sys_user table
 * that SetUp creates by hand in a scratch database, once per dialect. The results are read back
 * with plain SQL, so soft-deleted rows stay visible to the checks.
 */
#include <gtest/gtest.h>

#include "cmd/migrate/migration/models/models.h"
#include "scratch_db.h"

namespace {

namespace sql = platform::sql;
namespace models = cmd::migrate::migration::models;
using sql::Dialect;

class AdminOn : public ::testing::TestWithParam<Dialect> {
 protected:
  AdminOn() : scratch(GetParam(), "admin") {}
  void SetUp() override {
    // The two servers differ in their date-time type and in how a key numbers itself; the other
    // columns are shared.
    const std::string time = GetParam() == Dialect::kMysql ? "DATETIME" : "TIMESTAMP";
    const std::string key = GetParam() == Dialect::kMysql ? "BIGINT AUTO_INCREMENT PRIMARY KEY" : "SERIAL PRIMARY KEY";
    ASSERT_TRUE(scratch.db().Exec({"CREATE TABLE sys_user (user_id " + key +
                                       ", username VARCHAR(64), password VARCHAR(128), nick_name VARCHAR(128), role_id "
                                       "BIGINT, dept_id BIGINT, post_id BIGINT, status VARCHAR(4), create_by BIGINT, "
                                       "update_by BIGINT, created_at " +
                                       time + ", updated_at " + time + ", deleted_at " + time + ")",
                                   {}}));
  }
  // Returns the password of each admin row, soft-deleted ones included, oldest first because
  // user_id grows with each insert.
  std::vector<std::string> passwords() {
    std::vector<std::string> out;
    EXPECT_TRUE(scratch.db().Raw({"SELECT password FROM sys_user WHERE username = 'admin' ORDER BY user_id", {}},
                                 [&](const sql::Row& r) { out.push_back(r.Text(0)); }));
    return out;
  }
  testsupport::ScratchDatabase scratch;
};

TEST_P(AdminOn, WrittenOnceWithItsHash) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(models::WriteAdmin(scratch.db(), "$2a$10$first"));
  // The second call still succeeds: finding an admin is reported on stdout and isn't an error.
  ASSERT_TRUE(models::WriteAdmin(scratch.db(), "$2a$10$second"));
  const std::string out = testing::internal::GetCapturedStdout();
  // A live admin keeps its password: a second run never resets it.
  EXPECT_EQ(passwords(), (std::vector<std::string>{"$2a$10$first"}));
  EXPECT_NE(out.find("sys_user already holds a user named admin"), std::string::npos) << out;
  int64_t ok = 0;
  // The row is counted only if status, role, department, post and creation time all hold the
  // expected values, so a count of 1 checks them together.
  ASSERT_TRUE(scratch.db().Raw({"SELECT COUNT(*) FROM sys_user WHERE status = '2' AND role_id = 1 AND dept_id = 1 AND "
                                "post_id = 1 AND created_at IS NOT NULL",
                                {}},
                               [&](const sql::Row& r) { ok = r.Int(0); }));
  EXPECT_EQ(ok, 1);
}

TEST_P(AdminOn, ASoftDeletedAdminDoesNotCount) {
  // A filled deleted_at marks the row as soft-deleted. The username column has no unique
  // constraint, so the old row and the new one can stand side by side.
  ASSERT_TRUE(scratch.db().Exec(
      {"INSERT INTO sys_user (username, password, deleted_at) VALUES ('admin', 'old', CURRENT_TIMESTAMP)", {}}));
  ASSERT_TRUE(models::WriteAdmin(scratch.db(), "$2a$10$new"));
  EXPECT_EQ(passwords(), (std::vector<std::string>{"old", "$2a$10$new"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, AdminOn, ::testing::Values(Dialect::kMysql, Dialect::kPostgres),
                         [](const auto& info) { return info.param == Dialect::kMysql ? "MariaDB" : "PostgreSQL"; });

}  // namespace
