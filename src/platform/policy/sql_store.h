// The policy store over table "sys_casbin_rule" of a console database: one
// row per policy (ptype "p", v0 the role key, v1 the path pattern, v2 the
// method or "*").
#pragma once

#include <memory>

#include "platform/policy/policy.h"
#include "platform/result/result.h"
#include "platform/sql/database.h"

namespace platform::policy {

class SqlStore final : public Store {
 public:
  // Creates the table when it is missing. A failure whose text is exactly
  // "invalid DDL" is not one; any other is returned.
  static Result<std::shared_ptr<SqlStore>> Open(std::shared_ptr<platform::sql::Database> db);

  Result<std::vector<Rule>> LoadAll() override;
  Result<void> AddAll(const std::vector<Rule>& rules) override;
  Result<void> RemoveBySubject(const std::string& sub) override;

  // The CREATE TABLE statement of the dialect (also for SQL-text tests).
  static std::string CreateTableSql(platform::sql::Dialect dialect);

 private:
  explicit SqlStore(std::shared_ptr<platform::sql::Database> db) : db_(std::move(db)) {}
  std::shared_ptr<platform::sql::Database> db_;
};

}  // namespace platform::policy
