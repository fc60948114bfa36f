// What a version file needs to announce itself: the registry's own header
// (migration.h) carries the settings and the database's whole interface,
// which a version that only records itself, or only passes the database on,
// would compile for nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/sql/error.h"

namespace platform::sql {
class Database;
class Executor;
}  // namespace platform::sql

namespace cmd::migrate::migration {

// A version: given the database handle and its own key, applies itself.
using Operation = std::function<platform::sql::Result<void>(platform::sql::Database& db, const std::string& version)>;

// Runs `steps` and then records `version` in "sys_migration", all in one
// transaction on one connection of `db`: the version is recorded exactly
// when every step succeeded, and rolled back otherwise (as far as the
// database can roll back; MySQL commits each DDL statement at once).
platform::sql::Result<void> RunInTransaction(
    platform::sql::Database& db, const std::string& version,
    const std::function<platform::sql::Result<void>(platform::sql::Executor&)>& steps);

// Announces the version defined in `source_file` (pass __FILE__); its key
// is the first 13 characters of the file's name.
class VersionSource {
 public:
  VersionSource(std::string_view source_file, Operation op);
};

// The key of a version source file: the first 13 characters of its name.
std::string KeyOfSource(std::string_view source_file);

}  // namespace cmd::migrate::migration
