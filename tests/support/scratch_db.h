// A database of its own for one test: created empty on the local MariaDB or
// PostgreSQL of `scripts/services`, dropped with the object. Tests that
// migrate or seed a whole console schema need one, since the schema's table
// names are fixed and other test processes run at the same time.
#pragma once

#include <memory>
#include <string>

#include "platform/sql/database.h"

namespace testsupport {

// A setting that `scripts/services start` exports (BRANDEL_MYSQL_HOST, ...);
// a missing one fails the test, naming it, and reads as the empty text.
std::string ServiceEnv(const char* name);

class ScratchDatabase {
 public:
  // A failure to reach the server fails the test (it never skips).
  ScratchDatabase(platform::sql::Dialect dialect, const std::string& stem);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  platform::sql::Dialect dialect() const { return dialect_; }
  const std::string& name() const { return name_; }
  // "mysql" or "postgres".
  std::string driver() const;
  // The data source in the settings file's form for this driver.
  std::string source() const;
  // A handle on the database (opened on first use).
  platform::sql::Database& db();

 private:
  platform::sql::Dialect dialect_;
  std::string name_;
  std::shared_ptr<platform::sql::Database> admin_;  // on the server's default database
  std::shared_ptr<platform::sql::Database> db_;
};

}  // namespace testsupport
