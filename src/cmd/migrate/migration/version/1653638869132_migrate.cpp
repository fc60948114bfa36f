/*
 * Rebuilds the menu paths and records key 1653638869132 in the same transaction; the static
 * object's constructor announces it.
 */
#include "cmd/migrate/migration/models/models.h"
#include "cmd/migrate/migration/version_source.h"

namespace cmd::migrate::migration::version {
namespace {
const VersionSource kVersion(__FILE__, [](platform::sql::Database& db, const std::string& version) {
  return RunInTransaction(db, version, models::RebuildMenuPaths);
});
}  // namespace
}  // namespace cmd::migrate::migration::version
