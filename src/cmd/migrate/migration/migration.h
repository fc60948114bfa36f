// The registry of console migration versions and the run of the pending
// ones.
//
// Every version lives in a source file of its own, named by its 13-digit
// key (the Unix time in milliseconds at which it was made) followed by
// "_migrate" (the first one: "_tables"), and announces itself there with a
// static `VersionSource` (version_source.h, all that a version file needs
// of this folder). The process-start sequence then registers every
// announced version under the first 13 characters of its file name.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cmd/migrate/migration/version_source.h"
#include "common/global/settings.h"
#include "platform/sql/database.h"

namespace cmd::migrate::migration {

class Migration {
 public:
  void SetDb(std::shared_ptr<platform::sql::Database> db);
  // The settings the versions read (an empty snapshot until set).
  void SetSettings(std::shared_ptr<const common::global::Settings> settings);
  std::shared_ptr<const common::global::Settings> SettingsInForce() const;
  // Stores `op` under `key`; a second registration of a key replaces the first.
  void SetVersion(std::string key, Operation op);
  // The registered keys, sorted as texts (for 13-digit keys: time order).
  std::vector<std::string> Keys() const;

  // Runs every registered version that "sys_migration" does not hold yet,
  // in key order, writing the count of each key that it holds to the
  // standard log. A count or a version that fails is written to the
  // standard log and ends the process with status 1; the versions before
  // it stay recorded.
  void Migrate();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<platform::sql::Database> db_;
  std::shared_ptr<const common::global::Settings> settings_ = std::make_shared<const common::global::Settings>();
  std::map<std::string, Operation> version_;
};

// The process's one registry.
Migration& Migrate();

// Registers every announced version in Migrate(). Part of the
// process-start sequence.
void RegisterVersions();

}  // namespace cmd::migrate::migration
