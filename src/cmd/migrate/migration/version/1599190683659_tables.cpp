// The first version: the whole console schema and its seed rows, the
// banned-user table, and the console's first user.
#include <cstdlib>

#include "cmd/migrate/migration/migration.h"
#include "cmd/migrate/migration/models/init_db.h"
#include "cmd/migrate/migration/models/models.h"
#include "common/global/settings.h"
#include "platform/bcrypt/bcrypt.h"
#include "platform/sql/schema.h"

namespace cmd::migrate::migration::version {
namespace {

namespace sql = platform::sql;

// The program carries no password of its own: the operator gives the first
// user's password, which only ever reaches the database as its hash.
constexpr const char* kAdminPasswordVariable = "BRANDEL_ADMIN_PASSWORD";

sql::Error failure(std::string message) { return {sql::Error::Kind::kUsage, std::move(message)}; }

// MySQL commits every DDL statement on its own, so a failed first version
// leaves behind the tables made before the failure; the operator is told
// which, since running it again needs them gone.
sql::Error with_tables_left(sql::Database& db, sql::Error error) {
  std::string left;
  auto seed = models::ExistingSeedTables(db);
  auto ban = sql::ExistingColumns(db, std::string(models::SysBanUser::kTable));
  if (seed && ban) {
    std::vector<std::string> tables = *seed;
    if (!ban->empty()) tables.push_back(std::string(models::SysBanUser::kTable));
    for (const auto& t : tables) left += (left.empty() ? "" : ", ") + t;
  }
  error.message += "; MySQL commits each DDL statement at once, so this version could not be rolled back";
  error.message += seed && ban ? "; the tables that now exist: " + (left.empty() ? std::string("none") : left)
                               : "; the tables that now exist could not be read";
  return error;
}

sql::Result<void> tables(sql::Database& db, const std::string& version) {
  const char* password = std::getenv(kAdminPasswordVariable);
  if (!password || !*password)
    return std::unexpected(failure(std::string("the password of the console user admin is not set: give it in the "
                                               "environment variable ") +
                                   kAdminPasswordVariable));
  auto hash = platform::bcrypt::Hash(password);
  if (!hash) return std::unexpected(failure(std::string(kAdminPasswordVariable) + ": " + hash.error().text));

  const bool mysql = Migrate().SettingsInForce()->Database.Driver == "mysql";
  const std::string options = mysql ? "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" : "";
  auto done = RunInTransaction(db, version, [&](sql::Executor& tx) -> sql::Result<void> {
    if (auto made = models::MigrateBanUser(tx, options); !made) return made;
    if (auto seeded = models::InitDb(tx); !seeded) return seeded;
    return models::WriteAdmin(tx, *hash);
  });
  if (!done && db.dialect() == sql::Dialect::kMysql) return std::unexpected(with_tables_left(db, done.error()));
  return done;
}

const VersionSource kVersion(__FILE__, tables);

}  // namespace
}  // namespace cmd::migrate::migration::version
