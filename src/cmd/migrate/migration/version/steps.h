// Operations that several versions share.
#pragma once

#include <string>

#include "cmd/migrate/migration/version_source.h"

namespace cmd::migrate::migration::version {

// Records the version and does nothing else.
platform::sql::Result<void> RecordOnly(platform::sql::Database& db, const std::string& version);

// Creates "sys_ban_user" or gives it what it lacks, then records the version.
platform::sql::Result<void> BanUser(platform::sql::Database& db, const std::string& version);

}  // namespace cmd::migrate::migration::version
