/*
 * Supplies ready-made operations for version files, each committing its steps and its version row
 * together.
 */
#include "cmd/migrate/migration/version/steps.h"

#include "cmd/migrate/migration/models/models.h"
#include "cmd/migrate/migration/version_source.h"

namespace cmd::migrate::migration::version {

namespace sql = platform::sql;

sql::Result<void> RecordOnly(sql::Database& db, const std::string& version) {
  // The empty steps succeed at once, leaving just the row to write.
  return RunInTransaction(db, version, [](sql::Executor&) -> sql::Result<void> { return {}; });
}

sql::Result<void> BanUser(sql::Database& db, const std::string& version) {
  return RunInTransaction(db, version, [](sql::Executor& tx) { return models::MigrateBanUser(tx); });
}

}  // namespace cmd::migrate::migration::version
