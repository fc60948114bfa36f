// A database of its own for one test: created empty on the local MariaDB or
// PostgreSQL of `scripts/services`, dropped with the object. Tests that
// migrate or seed a whole console schema need one, since the schema's table
// names are fixed and other test processes run at the same time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sql/database.h"

namespace testsupport {

// A setting that `scripts/services start` exports (BRANDEL_MYSQL_HOST, ...);
// a missing one fails the test, naming it, and reads as the empty text.
std::string ServiceEnv(const char* name);

// The dialect of a settings file's driver name ("mysql", "postgres").
platform::sql::Dialect DialectOf(const std::string& driver);

// `stem`, the process id and, after the first of a process, a running
// number: a name (of a database, a server-wide user, a folder) that no
// other test process uses at the same time.
std::string UniqueName(const std::string& stem);

class ScratchDatabase {
 public:
  // Named `stem`, the process id and, after the first of a process, a
  // running number. A failure to reach the server fails the test (it never
  // skips).
  ScratchDatabase(platform::sql::Dialect dialect, const std::string& stem);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  platform::sql::Dialect dialect() const { return dialect_; }
  const std::string& name() const { return name_; }
  // "mysql" or "postgres".
  std::string driver() const;
  // The server's data source (BRANDEL_MYSQL_SOURCE or BRANDEL_PG_SOURCE)
  // with this database in place of its own.
  const std::string& source() const { return source_; }
  // The port of the server (BRANDEL_MYSQL_PORT or BRANDEL_PG_PORT).
  int port() const;
  // source() with `port` of this host in place of the server's: the way
  // through a proxy of the test's own (TcpProxy) that it can cut.
  std::string SourceThrough(int port) const;
  // A handle on the database (opened on first use, keeping its connections).
  platform::sql::Database& db();
  // The same handle, shared, for code that keeps one.
  std::shared_ptr<platform::sql::Database> Handle();

  // Runs one statement; a failure fails the test.
  void Exec(const std::string& statement);
  // Every row of `query`, its columns as text (NULL as the empty text).
  std::vector<std::vector<std::string>> Rows(const std::string& query);
  // The first column of the first row of `query` as text ("" when none).
  std::string Scalar(const std::string& query);

 private:
  platform::sql::Dialect dialect_;
  std::string name_;
  std::string source_;
  std::shared_ptr<platform::sql::Database> admin_;  // on the server's default database
  std::shared_ptr<platform::sql::Database> db_;
};

}  // namespace testsupport
