/*
 * Creates a database of its own on the shared MySQL or PostgreSQL server for a test and drops it
 * afterwards. The server's address comes from the environment; the constructor derives source_
 * from it by swapping in a unique name. Creating and dropping go through admin_, connected to the
 * server's original database, while queries use db_, opened on first use.
 */
#include "scratch_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/sql/data_source.h"

namespace testsupport {

namespace sql = platform::sql;

// An unset or empty variable marks the test as failed but does not stop it, so callers still have
// to cope with the empty string.
std::string ServiceEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) {
    ADD_FAILURE() << name << " is not set: run eval \"$(scripts/services start)\" first";
    return {};
  }
  return v;
}

// Any name other than "postgres" selects MySQL.
sql::Dialect DialectOf(const std::string& driver) {
  return driver == "postgres" ? sql::Dialect::kPostgres : sql::Dialect::kMysql;
}

namespace {

std::string server_source(sql::Dialect d) {
  return ServiceEnv(d == sql::Dialect::kMysql ? "BRANDEL_MYSQL_SOURCE" : "BRANDEL_PG_SOURCE");
}

// `base` with `database` in place of the database it names.
std::string source_on(sql::Dialect d, const std::string& base, const std::string& database) {
  // With database b, "host=h dbname=a user=u" becomes "host=h dbname=b user=u".
  if (d == sql::Dialect::kPostgres) {
    const auto at = base.find("dbname=");
    const auto end = base.find(' ', at);
    return base.substr(0, at) + "dbname=" + database + (end == std::string::npos ? "" : base.substr(end));
  }
  // With database b, "u:p@tcp(h:1)/a?x=1" becomes "u:p@tcp(h:1)/b?x=1". Looking for ")/" passes
  // over a slash in the password.
  const auto slash = base.find(")/");
  const auto q = base.find('?', slash);
  return base.substr(0, slash + 2) + database + (q == std::string::npos ? "" : base.substr(q));
}

std::shared_ptr<sql::Database> open(sql::Dialect d, const std::string& source) {
  sql::OpenOptions o;
  o.dialect = d;
  o.source = source;
  o.limits.max_idle = 2;
  o.log_level = sql::LogLevel::kSilent;
  auto db = sql::Database::Open(o);
  // The source is masked because it can hold a password and this text ends up in test output.
  if (!db) throw std::runtime_error("cannot open " + sql::MaskDataSource(source) + ": " + db.error().message);
  return *db;
}

}  // namespace

// In process 4711, successive calls with stem "app" give "app_4711" and "app_4711_1". The process
// number separates tests running in parallel.
std::string UniqueName(const std::string& stem) {
  static std::atomic<int> next{0};
  const int n = next++;
  return stem + "_" + std::to_string(::getpid()) + (n ? "_" + std::to_string(n) : "");
}

ScratchDatabase::ScratchDatabase(sql::Dialect dialect, const std::string& stem)
    : dialect_(dialect), name_(UniqueName(stem)) {
  const std::string base = server_source(dialect_);
  source_ = source_on(dialect_, base, name_);
  // Has to be a connection to another database, as the new one does not exist yet. The drop below
  // clears a leftover from an earlier process with the same number.
  admin_ = open(dialect_, base);
  const std::string quoted = sql::Quote(dialect_, name_);
  (void)admin_->Exec({"DROP DATABASE IF EXISTS " + quoted, {}});
  auto made = admin_->Exec(
      {"CREATE DATABASE " + quoted + (dialect_ == sql::Dialect::kMysql ? " CHARACTER SET utf8mb4" : " ENCODING 'UTF8'"),
       {}});
  if (!made) throw std::runtime_error("cannot create " + name_ + ": " + made.error().message);
}

ScratchDatabase::~ScratchDatabase() {
  // Lets go of this object's own connections before the drop. Handles given out may keep others
  // open, which PostgreSQL would refuse without FORCE.
  db_.reset();
  const std::string quoted = sql::Quote(dialect_, name_);
  (void)admin_->Exec(
      {"DROP DATABASE IF EXISTS " + quoted + (dialect_ == sql::Dialect::kPostgres ? " WITH (FORCE)" : ""), {}});
}

int ScratchDatabase::port() const {
  const std::string port = ServiceEnv(dialect_ == sql::Dialect::kMysql ? "BRANDEL_MYSQL_PORT" : "BRANDEL_PG_PORT");
  return port.empty() ? 0 : std::stoi(port);
}

std::string ScratchDatabase::SourceThrough(int port) const {
  const bool my = dialect_ == sql::Dialect::kMysql;
  // The closing parenthesis ties the MySQL match to the whole port: ":3306)" does not match inside
  // ":33061)".
  const std::string from = my ? ":" + std::to_string(this->port()) + ")" : "port=" + std::to_string(this->port());
  const std::string to = my ? ":" + std::to_string(port) + ")" : "port=" + std::to_string(port);
  std::string source = source_;
  const auto at = source.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no port " << this->port() << " in " << sql::MaskDataSource(source);
    return source;
  }
  return source.replace(at, from.size(), to);
}

std::string ScratchDatabase::driver() const { return dialect_ == sql::Dialect::kMysql ? "mysql" : "postgres"; }

sql::Database& ScratchDatabase::db() { return *Handle(); }

// Callers share one pool with this object, and it stays open as long as any of them holds the
// handle.
std::shared_ptr<sql::Database> ScratchDatabase::Handle() {
  if (!db_) db_ = open(dialect_, source_);
  return db_;
}

void ScratchDatabase::Exec(const std::string& statement) {
  auto r = db().Exec({statement, {}});
  // ASSERT_TRUE only leaves this function; the calling test runs on unless it checks for a fatal
  // failure.
  ASSERT_TRUE(r) << r.error().message << "\n" << statement;
}

std::vector<std::vector<std::string>> ScratchDatabase::Rows(const std::string& query) {
  std::vector<std::vector<std::string>> rows;
  auto r = db().Raw({query, {}}, [&](const sql::Row& row) {
    std::vector<std::string> cols;
    // NULL and an empty text both come out as an empty string.
    for (size_t i = 0; i < row.size(); ++i) cols.push_back(row.IsNull(i) ? std::string() : row.Text(i));
    rows.push_back(std::move(cols));
  });
  // The ASSERT macros need a void function, so a failed query is recorded and the rows read so far
  // are returned.
  EXPECT_TRUE(r) << r.error().message << "\n" << query;
  return rows;
}

std::string ScratchDatabase::Scalar(const std::string& query) {
  auto rows = Rows(query);
  return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

}  // namespace testsupport
