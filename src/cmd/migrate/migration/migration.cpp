/*
 * Carries version operations from scattered source files to one ordered run. Static VersionSource
 * constructors put them in a process-wide list, RegisterVersions copies that list into the
 * registry, and Migration::Migrate runs those whose key has no row yet. Registration and SetDb
 * must therefore come before the run. The run itself writes no row: an operation gets its key
 * recorded by going through RunInTransaction.
 */
#include "cmd/migrate/migration/migration.h"

#include "cmd/migrate/migration/models/models.h"
#include "platform/log/log.h"

namespace cmd::migrate::migration {

namespace sql = platform::sql;
namespace plog = platform::log;

namespace {

struct Announced {
  std::string key;
  Operation op;
};

// Process-wide: each version file announces itself before main; the
// `migrate` command reads the list once.
std::vector<Announced>& announced() {
  // Built on first use, so a VersionSource in another source file can append whatever the order of
  // static initialisation.
  static std::vector<Announced> list;
  return list;
}

[[noreturn]] void fail(const std::string& line) {
  plog::Std(line);
  plog::ExitProcess(1);
}

}  // namespace

void Migration::SetDb(std::shared_ptr<sql::Database> db) {
  std::lock_guard lock(mutex_);
  db_ = std::move(db);
}

void Migration::SetSettings(std::shared_ptr<const common::global::Settings> settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

std::shared_ptr<const common::global::Settings> Migration::SettingsInForce() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void Migration::SetVersion(std::string key, Operation op) {
  std::lock_guard lock(mutex_);
  version_[std::move(key)] = std::move(op);
}

std::vector<std::string> Migration::Keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  for (const auto& [key, op] : version_) keys.push_back(key);
  return keys;
}

void Migration::Migrate() {
  std::shared_ptr<sql::Database> db;
  std::map<std::string, Operation> versions;  // a map: its keys come sorted as texts
  {
    // Copied under the lock and run after its release: an operation may call SettingsInForce,
    // which takes the same non-recursive mutex and would deadlock.
    std::lock_guard lock(mutex_);
    db = db_;
    versions = version_;
  }
  if (!db) fail("migrate: no console database to migrate");
  for (const auto& [key, op] : versions) {
    // The first count comes before any operation has run, so sys_migration must already exist or
    // the process ends here.
    auto applied = db->Count(models::MigrationOf(db->dialect(), key));
    if (!applied) fail("migrate: cannot read version " + key + " from sys_migration: " + applied.error().message);
    if (*applied > 0) {
      plog::Std(std::to_string(*applied));
      continue;
    }
    if (auto done = op(*db, key); !done) fail("migrate: version " + key + " failed: " + done.error().message);
  }
}

Migration& Migrate() {
  static Migration registry;
  return registry;
}

sql::Result<void> RunInTransaction(sql::Database& db, const std::string& version,
                                   const std::function<sql::Result<void>(sql::Executor&)>& steps) {
  // Steps and version row share one transaction; an error from either is returned to Transaction,
  // so failed steps never get a row.
  return db.Transaction([&](sql::Executor& tx) -> sql::Result<void> {
    if (auto done = steps(tx); !done) return done;
    return models::RecordVersion(tx, version);
  });
}

std::string KeyOfSource(std::string_view source_file) {
  const auto slash = source_file.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? source_file : source_file.substr(slash + 1);
  // "version/1653638869132_migrate.cpp" gives "1653638869132"; a name shorter than 13 characters
  // is kept whole.
  return std::string(name.substr(0, 13));
}

VersionSource::VersionSource(std::string_view source_file, Operation op) {
  announced().push_back({KeyOfSource(source_file), std::move(op)});
}

void RegisterVersions() {
  for (const auto& v : announced()) Migrate().SetVersion(v.key, v.op);
}

}  // namespace cmd::migrate::migration
