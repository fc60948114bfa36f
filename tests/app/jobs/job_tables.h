// "sys_job" for tests, as the console's seed scripts create it, in a
// database (MariaDB) or schema (PostgreSQL) of the test's own.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include "platform/sql/data_source.h"
#include "platform/sql/database.h"

namespace jobstest {

namespace sql = platform::sql;

// Both texts declare the same columns in the same order, so a column added to one belongs in the
// other. There is no IF NOT EXISTS: the statement fails where the table already exists.
inline std::string SysJobTableSql(sql::Dialect d) {
  if (d == sql::Dialect::kPostgres)
    return "CREATE TABLE sys_job (job_id BIGSERIAL PRIMARY KEY, job_name VARCHAR(255), job_group VARCHAR(255), "
           "job_type SMALLINT, cron_expression VARCHAR(255), invoke_target VARCHAR(255), args VARCHAR(255), "
           "misfire_policy BIGINT, concurrent SMALLINT, status SMALLINT, entry_id INTEGER, create_by BIGINT, "
           "update_by BIGINT, created_at TIMESTAMP NULL, updated_at TIMESTAMP NULL, deleted_at TIMESTAMP NULL)";
  return "CREATE TABLE sys_job (job_id BIGINT AUTO_INCREMENT PRIMARY KEY, job_name VARCHAR(255), job_group "
         "VARCHAR(255), job_type TINYINT, cron_expression VARCHAR(255), invoke_target VARCHAR(255), args "
         "VARCHAR(255), misfire_policy BIGINT, concurrent TINYINT, status TINYINT, entry_id INT, create_by BIGINT, "
         "update_by BIGINT, created_at DATETIME(3) NULL, updated_at DATETIME(3) NULL, deleted_at DATETIME(3) NULL, "
         "INDEX (create_by), INDEX (update_by), INDEX (deleted_at))";
}

// The environment's data source for `d` with its database (MariaDB) or
// search path (PostgreSQL) moved to `space`.
inline std::string SourceIn(sql::Dialect d, const std::string& base, const std::string& space) {
  // The setting is added to the end of a key=value source, and makes an unqualified name such as
  // sys_job resolve inside the schema.
  if (d == sql::Dialect::kPostgres) return base + " options='-c search_path=" + space + "'";
  auto ds = sql::ParseDataSource(d, base);
  if (!ds) return base;
  // Only user, password, host and port carry over; the base's database name and any parameters are
  // left behind.
  return ds->user + ":" + ds->password + "@tcp(" + ds->host + ":" + std::to_string(ds->port) + ")/" + space;
}

// Gives null when the database cannot be opened and drops the error, so callers must test the
// pointer.
inline std::shared_ptr<sql::Database> Open(sql::Dialect d, const std::string& source) {
  sql::OpenOptions o;
  o.dialect = d;
  o.source = source;
  o.limits.max_idle = 2;
  o.log_level = sql::LogLevel::kSilent;
  auto db = sql::Database::Open(o);
  return db ? *db : nullptr;
}

// A private database or schema holding an empty "sys_job"; dropped with the object.
class JobSpace {
 public:
  // The process id keeps test programs running side by side apart. Within one process the stem
  // must differ between live objects, because a second one with the same stem would first drop the
  // space of the other.
  JobSpace(sql::Dialect d, std::string base, std::string stem)
      : dialect_(d), base_(std::move(base)), space_(stem + "_" + std::to_string(::getpid())) {
    // This connection stays on the base source, since the space cannot be created through a source
    // that already names it.
    admin_ = Open(d, base_);
    if (!admin_) return;
    // PostgreSQL needs CASCADE to drop a schema that still holds tables; MariaDB drops a database
    // with its tables and has no such word.
    const bool my = d == sql::Dialect::kMysql;
    (void)admin_->Exec(
        {(my ? "DROP DATABASE IF EXISTS " : "DROP SCHEMA IF EXISTS ") + space_ + (my ? "" : " CASCADE")});
    if (!admin_->Exec({(my ? "CREATE DATABASE " : "CREATE SCHEMA ") + space_})) return;
    db_ = Open(d, SourceIn(d, base_, space_));
    // A space without its table counts as not made, so db() is then null.
    if (db_ && !db_->Exec({SysJobTableSql(d)})) db_.reset();
  }
  ~JobSpace() {
    // Our own handle is let go before the space is dropped. Copies taken from db() keep the
    // database open, so holders should release theirs before this object ends.
    db_.reset();
    if (!admin_) return;
    const bool my = dialect_ == sql::Dialect::kMysql;
    (void)admin_->Exec(
        {(my ? "DROP DATABASE IF EXISTS " : "DROP SCHEMA IF EXISTS ") + space_ + (my ? "" : " CASCADE")});
  }
  // A copy would drop the same space a second time, possibly while the other object still uses it.
  JobSpace(const JobSpace&) = delete;
  JobSpace& operator=(const JobSpace&) = delete;

  // Null when the space could not be made.
  const std::shared_ptr<sql::Database>& db() const { return db_; }
  // For code that opens its own connection to the same space.
  std::string source() const { return SourceIn(dialect_, base_, space_); }
  const std::string& name() const { return space_; }

 private:
  sql::Dialect dialect_;
  std::string base_, space_;
  std::shared_ptr<sql::Database> admin_, db_;
};

}  // namespace jobstest
