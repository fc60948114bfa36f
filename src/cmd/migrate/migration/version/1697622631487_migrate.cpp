/*
 * Announces a version that changes no table and just gets its row.
 */
#include "cmd/migrate/migration/version/steps.h"
#include "cmd/migrate/migration/version_source.h"

namespace cmd::migrate::migration::version {
namespace {
const VersionSource kVersion(__FILE__, RecordOnly);
}  // namespace
}  // namespace cmd::migrate::migration::version
