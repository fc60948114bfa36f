// A private console database on the server named by kJobsTestDriver,
// migrated and seeded by the built executable; a scheduler on a fake clock
// registered under a host key of the test's own; rows written and read back
// as the job core stores them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/jobs/jobs.h"
#include "app/jobs/models/sys_job.h"
#include "common/global/runtime.h"
#include "harness.h"
#include "platform/sql/database.h"
#include "stdout_capture.h"
#include "test_driver.h"

namespace jobstest {

using namespace std::chrono_literals;
using app::jobs::models::SysJob;
using platform::cron::FakeClock;
using platform::cron::Scheduler;
namespace sql = platform::sql;

inline const sql::Dialect kDialect = *sql::DialectOf(kJobsTestDriver);

inline platform::cron::TimePoint LocalTime(const char* text) {
  std::tm tm{};
  strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class JobFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = std::make_unique<testsupport::ScratchDatabase>(testsupport::DialectOf(kJobsTestDriver), "brandel_jobs");
    ASSERT_TRUE(e2e::Migrate(*console_));
    sql::OpenOptions o;
    o.dialect = kDialect;
    o.source = console_->source();
    o.log_level = sql::LogLevel::kSilent;
    auto db = sql::Database::Open(o);
    ASSERT_TRUE(db) << db.error().message;
    db_ = *db;
    clock_ = std::make_shared<FakeClock>(LocalTime("2026-12-16 09:59:59"));
    cron_ = std::make_shared<Scheduler>(clock_);
    host_ = "jobs-test-" + std::to_string(::getpid()) + ":8000";
    runtime_.SetCrontab(host_, cron_);
  }
  void TearDown() override {
    if (cron_) cron_->Stop(2s);
    runtime_.SetCrontab(host_, nullptr);
    db_.reset();  // before the database goes
  }

  // Inserts a row; its job number.
  int64_t Insert(SysJob row) {
    auto r = db_->Create("sys_job", row);
    EXPECT_TRUE(r) << r.error().message;
    return row.JobId;
  }
  static SysJob Row(const std::string& name, int64_t type, int64_t status, const std::string& expression,
                    const std::string& target, int64_t entry_id = 0) {
    SysJob j;
    j.JobName = name;
    j.JobGroup = "DEFAULT";
    j.JobType = type;
    j.Status = status;
    j.CronExpression = expression;
    j.InvokeTarget = target;
    j.EntryId = entry_id;
    j.MisfirePolicy = 1;
    j.Concurrent = 1;
    return j;
  }
  // The row as stored, deleted or not.
  SysJob Read(int64_t job_id) {
    SysJob row;
    sql::Query q = row.NewQuery(db_->dialect());
    q.Unscoped().WhereKey(job_id);
    auto r = db_->First(q, row);
    EXPECT_TRUE(r) << r.error().message;
    return row;
  }
  void Exec(const std::string& statement) {
    auto r = db_->Exec({statement});
    ASSERT_TRUE(r) << r.error().message << "\n" << statement;
  }
  // Moves the fake clock on and waits until the loop has started what came due.
  void Step(std::chrono::seconds d) {
    clock_->Advance(d);
    ASSERT_TRUE(clock_->WaitForSleepers(1));
  }

  std::unique_ptr<testsupport::ScratchDatabase> console_;
  std::shared_ptr<sql::Database> db_;
  std::shared_ptr<FakeClock> clock_;
  std::shared_ptr<Scheduler> cron_;
  std::string host_;
  // The registry and the job functions of this test alone.
  common::global::Runtime runtime_;
  app::jobs::State jobs_{.runtime = &runtime_, .jobList = app::jobs::JobFunctions()};
};

}  // namespace jobstest
