// The start-up pass over "sys_job", against the server named by
// kJobsTestDriver.
#include <gtest/gtest.h>

#include <thread>

#include "job_fixture.h"
#include "wait.h"

namespace {

using namespace jobstest;
namespace jobs = app::jobs;
namespace models = app::jobs::models;

// The built-in jobs go to the first scheduler the job state sets up.
TEST_F(JobFixture, SetupPrintsItsLinesAndAddsTheBuiltInsOnce) {
  StdoutCapture out;
  std::thread core([&] { jobs::Setup(jobs_, {{"setup-a", db_}, {"setup-b", db_}}); });
  const bool started = out.WaitFor("start success\\.\n(.|\n)*start success\\.\n");
  jobs::Stop(jobs_);
  core.join();
  ASSERT_TRUE(started) << out.Text();
  EXPECT_TRUE(std::regex_match(
      out.Text(),
      std::regex(kTime + "  \\[INFO\\] JobCore Starting\\.\\.\\.\n" + kTime + "  \\[INFO\\] JobCore total:0\n" + kTime +
                 "  \\[INFO\\] LTV data generation job added successfully, entry ID: 1\n" + kTime +
                 "  \\[INFO\\] GetDailyDashBoard job added successfully, entry ID: 2\n" + kTime +
                 "  \\[INFO\\] JobCore start success\\.\n" + kTime + "  \\[INFO\\] JobCore total:0\n" + kTime +
                 "  \\[INFO\\] JobCore start success\\.\n")))
      << out.Text();
  auto a = runtime_.GetCrontabKey("setup-a"), b = runtime_.GetCrontabKey("setup-b");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Entries().size(), 2u);
  EXPECT_TRUE(b->Entries().empty());
}

TEST_F(JobFixture, EnabledRowsAreScheduledAndEveryOtherEntryIdCleared) {
  const int64_t stopped =
      Insert(Row("stopped", models::kJobTypeExec, models::kJobStatusStopped, "* * * * * *", "ExamplesOne", 9));
  const int64_t third_kind = Insert(Row("kind 3", 3, models::kJobStatusEnabled, "* * * * * *", "ExamplesOne"));
  const int64_t exec =
      Insert(Row("exec", models::kJobTypeExec, models::kJobStatusEnabled, "*/5 * * * * *", "ExamplesOne"));
  const int64_t seven = Insert(
      Row("seven fields", models::kJobTypeHttp, models::kJobStatusEnabled, "0 0 0 0 0 0 0", "http://127.0.0.1:1/"));
  const int64_t http =
      Insert(Row("http", models::kJobTypeHttp, models::kJobStatusEnabled, "@every 1h", "http://127.0.0.1:1/"));
  const int64_t deleted =
      Insert(Row("deleted", models::kJobTypeExec, models::kJobStatusEnabled, "* * * * * *", "ExamplesOne", 7));
  Exec("UPDATE sys_job SET deleted_at = created_at WHERE job_id = " + std::to_string(deleted));
  const auto stopped_before = Read(stopped), deleted_before = Read(deleted);

  StdoutCapture out;
  jobs::setup(jobs_, host_, db_);
  ASSERT_TRUE(out.WaitFor("JobCore start success\\.\n")) << out.Text();

  // Not loaded, but cleared, with the update time left alone.
  EXPECT_EQ(Read(stopped).EntryId, 0);
  EXPECT_EQ(Read(stopped).UpdatedAt, stopped_before.UpdatedAt);
  EXPECT_EQ(Read(deleted).EntryId, 0);
  EXPECT_EQ(Read(deleted).UpdatedAt, deleted_before.UpdatedAt);
  // Loaded but of no kind that start-up schedules, or refused: 0.
  EXPECT_EQ(Read(third_kind).EntryId, 0);
  EXPECT_EQ(Read(seven).EntryId, 0);
  EXPECT_EQ(out.CountLines(kTime + "  \\[ERROR\\] JobCore AddJob error expected 5 or 6 fields, found 7: 0 0 0 0 0 0 0"),
            1u)
      << out.Text();
  // The rows after them still get their entries.
  const int64_t exec_entry = Read(exec).EntryId, http_entry = Read(http).EntryId;
  EXPECT_GT(exec_entry, 0);
  EXPECT_GT(http_entry, exec_entry);
  EXPECT_TRUE(cron_->Entry(exec_entry));
  EXPECT_TRUE(cron_->Entry(http_entry));
  EXPECT_EQ(out.Text().find("total:0"), std::string::npos);

  // The exec row runs its job function at its due time. The built-in jobs
  // come due at the same full hour and print from their own threads, so
  // their lines may fall between the function's line and the success line.
  Step(1s);
  EXPECT_TRUE(out.WaitFor("arg is nil\n")) << out.Text();
  EXPECT_TRUE(out.WaitFor(kTime + " \\[INFO\\] JobCore ExamplesOne exec success arg is nil\n")) << out.Text();
}

TEST_F(JobFixture, DatabaseFailuresAreReportedAndTheSchedulerStartsAnyway) {
  Exec("DROP TABLE sys_job");
  StdoutCapture out;
  jobs::setup(jobs_, host_, db_);
  ASSERT_TRUE(out.WaitFor("JobCore start success\\.\n")) << out.Text();
  const std::string text = out.Text();
  const auto init = text.find(" [ERROR] JobCore init error "), total = text.find(" [INFO] JobCore total:0"),
             clear = text.find(" [ERROR] JobCore remove entry_id error "),
             started = text.find(" [INFO] JobCore start success.");
  ASSERT_NE(init, std::string::npos) << text;
  ASSERT_NE(clear, std::string::npos) << text;
  EXPECT_LT(init, total);
  EXPECT_LT(total, clear);
  EXPECT_LT(clear, started);
  // The scheduler runs: an entry added now comes due.
  std::atomic<int> runs{0};
  ASSERT_TRUE(cron_->AddFunc("* * * * * *", [&] { ++runs; }));
  Step(1s);
  testsupport::WaitUntil([&] { return runs > 0; }, 10s, 2ms);
  EXPECT_EQ(runs, 1);
}

}  // namespace
