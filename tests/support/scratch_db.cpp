#include "scratch_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace sql = platform::sql;

std::string ServiceEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) {
    ADD_FAILURE() << name << " is not set: run eval \"$(scripts/services start)\" first";
    return {};
  }
  return v;
}

namespace {

std::string source_of(sql::Dialect d, const std::string& database) {
  if (d == sql::Dialect::kMysql)
    return ServiceEnv("BRANDEL_DB_USER") + ":" + ServiceEnv("BRANDEL_DB_PASSWORD") + "@tcp(" +
           ServiceEnv("BRANDEL_MYSQL_HOST") + ":" + ServiceEnv("BRANDEL_MYSQL_PORT") + ")/" + database +
           "?charset=utf8mb4&parseTime=True&loc=Local";
  return "host=" + ServiceEnv("BRANDEL_PG_HOST") + " port=" + ServiceEnv("BRANDEL_PG_PORT") +
         " user=" + ServiceEnv("BRANDEL_DB_USER") + " password=" + ServiceEnv("BRANDEL_DB_PASSWORD") +
         " dbname=" + database + " sslmode=disable";
}

std::shared_ptr<sql::Database> open(sql::Dialect d, const std::string& database) {
  sql::OpenOptions o;
  o.dialect = d;
  o.source = source_of(d, database);
  o.limits.max_idle = 2;
  o.log_level = sql::LogLevel::kSilent;
  auto db = sql::Database::Open(o);
  if (!db) throw std::runtime_error("cannot open " + database + ": " + db.error().message);
  return *db;
}

}  // namespace

ScratchDatabase::ScratchDatabase(sql::Dialect dialect, const std::string& stem) : dialect_(dialect) {
  static std::atomic<int> n{0};
  name_ = "test_" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++);
  admin_ = open(dialect_, ServiceEnv("BRANDEL_DB_NAME"));
  const std::string quoted = sql::Quote(dialect_, name_);
  admin_->Exec({"DROP DATABASE IF EXISTS " + quoted, {}});
  auto made = admin_->Exec(
      {"CREATE DATABASE " + quoted + (dialect_ == sql::Dialect::kMysql ? " CHARACTER SET utf8mb4" : ""), {}});
  if (!made) throw std::runtime_error("cannot create " + name_ + ": " + made.error().message);
}

ScratchDatabase::~ScratchDatabase() {
  db_.reset();
  const std::string quoted = sql::Quote(dialect_, name_);
  admin_->Exec(
      {"DROP DATABASE IF EXISTS " + quoted + (dialect_ == sql::Dialect::kPostgres ? " WITH (FORCE)" : ""), {}});
}

std::string ScratchDatabase::driver() const { return dialect_ == sql::Dialect::kMysql ? "mysql" : "postgres"; }

std::string ScratchDatabase::source() const { return source_of(dialect_, name_); }

sql::Database& ScratchDatabase::db() {
  if (!db_) db_ = open(dialect_, name_);
  return *db_;
}

}  // namespace testsupport
