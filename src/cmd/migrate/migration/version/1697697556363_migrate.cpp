/*
 * Announces the version that brings the banned-user table up to date.
 */
#include "cmd/migrate/migration/migration.h"
#include "cmd/migrate/migration/version/steps.h"

namespace cmd::migrate::migration::version {
namespace {
const VersionSource kVersion(__FILE__, BanUser);
}  // namespace
}  // namespace cmd::migrate::migration::version
