// The job kinds, the job functions and the job lines, on a fake clock.
#include "app/jobs/jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "app/jobs/job_line.h"
#include "cmd/shared.h"
#include "common/global/runtime.h"
#include "http_recorder.h"
#include "platform/locker/locker.h"
#include "redis_env.h"
#include "stdout_capture.h"
#include "wait.h"

namespace {

using namespace std::chrono_literals;
using jobstest::kTime;
using jobstest::Lit;
using jobstest::StdoutCapture;
using platform::cron::FakeClock;
using platform::cron::Scheduler;
using testsupport::HttpRecorder;

namespace jobs = app::jobs;

platform::cron::TimePoint ten_oclock() {
  std::tm tm{};
  strptime("2026-12-16 09:59:59", "%Y-%m-%d %H:%M:%S", &tm);
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Once, at 10:00:00 of the test's fake day.
constexpr const char* kOnceAtTen = "0 0 10 16 12 *";

jobs::ExecJob exec_job(const jobs::State& state, std::string target, std::string name = {}, std::string args = {},
                       std::string expression = {}) {
  jobs::ExecJob job;
  job.state = &state;
  job.core.InvokeTarget = std::move(target);
  job.core.Name = std::move(name);
  job.core.Args = std::move(args);
  job.core.CronExpression = std::move(expression);
  return job;
}

jobs::HttpJob http_job(std::string url, std::string name = {}, std::string expression = kOnceAtTen) {
  jobs::HttpJob job;
  job.core.InvokeTarget = std::move(url);
  job.core.Name = std::move(name);
  job.core.CronExpression = std::move(expression);
  return job;
}

// The URL of a peer that refuses every connection.
std::string closed_url() {
  HttpRecorder gone;
  gone.Refuse();
  return gone.Url("/hook");
}

class JobKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<FakeClock>(ten_oclock());
    cron_ = std::make_shared<Scheduler>(clock_);
  }
  void TearDown() override { cron_->Stop(2s); }

  void StartAndReachTen() {
    cron_->Start();
    ASSERT_TRUE(clock_->WaitForSleepers(1));
    clock_->Advance(1s);
  }

  std::shared_ptr<FakeClock> clock_;
  std::shared_ptr<Scheduler> cron_;
  // The job functions of this test alone, running the analytics of a game
  // state without any store, as start-up hands them in.
  app::admin::game::State game_;
  jobs::State jobs_{.jobList = jobs::JobFunctions(cmd::GameAnalytics(game_))};
};

TEST(JobLines, ListedAndFormattedForms) {
  StdoutCapture out;
  jobs::PrintJobLine({" [INFO] JobCore total:0"});
  jobs::PrintJobLine({" [INFO] LTV data generation job added successfully, entry ID:", 7});
  jobs::PrintJobLine({"[INFO] Start GenerateLTVData job..."});
  jobs::PrintFormattedJobLine(" [INFO] Retry after the task fails 5 seconds!  \n");
  EXPECT_TRUE(std::regex_match(out.Text(), std::regex(kTime + "  \\[INFO\\] JobCore total:0\n" + kTime +
                                                      "  \\[INFO\\] LTV data generation job added successfully, "
                                                      "entry ID: 7\n" +
                                                      kTime + " \\[INFO\\] Start GenerateLTVData job\\.\\.\\.\n" +
                                                      kTime + " \\[INFO\\] Retry after the task fails 5 seconds!  \n")))
      << out.Text();
}

TEST(JobLines, ConcurrentLinesStayWhole) {
  StdoutCapture out;
  std::vector<std::thread> threads;
  const std::string long_item(3000, 'x');
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) jobs::PrintJobLine({" [INFO] line", t, long_item});
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(out.CountLines(kTime + "  \\[INFO\\] line \\d x{3000}"), 400u);
}

TEST_F(JobKinds, ExamplesOneWithoutArgument) {
  StdoutCapture out;
  exec_job(jobs_, "ExamplesOne", "demo job").Run();
  EXPECT_TRUE(std::regex_match(
      out.Text(),
      std::regex("arg is nil\n" + kTime + " \\[INFO\\] JobCore ExamplesOne exec success arg is nil\n" + kTime +
                 R"(\.\d{3} \[info\] \[Job\] JobCore demo job exec )"
                 R"(success , spend :[0-9.]+(ns|µs|ms|s)\n)")))
      << out.Text();
}

TEST_F(JobKinds, ExamplesOneWithArgument) {
  StdoutCapture out;
  exec_job(jobs_, "ExamplesOne", "demo", "hello world").Run();
  EXPECT_TRUE(
      out.WaitFor("^string hello world\n" + kTime + " \\[INFO\\] JobCore ExamplesOne exec success hello world\n"))
      << out.Text();
}

TEST_F(JobKinds, MissingJobFunctionWarnsOnEveryRun) {
  StdoutCapture out;
  auto job = exec_job(jobs_, "NoSuchFunction");
  job.Run();
  job.Run();
  EXPECT_EQ(out.CountLines(kTime + R"(\.\d{3} \[warning\] \[Job\] ExecJob Run job nil)"), 2u) << out.Text();
  EXPECT_EQ(out.Text().find("exec success"), std::string::npos);
}

TEST_F(JobKinds, FailingAnalyticsWorkIsReportedTwice) {
  StdoutCapture out;
  jobs_.jobList =
      jobs::JobFunctions({.GenerateLTVData = [] { return jobs::ExecResult(std::unexpected("store unreachable")); }});
  exec_job(jobs_, "GenerateLTVData", "LTV数据生成任务").Run();
  EXPECT_TRUE(
      std::regex_match(out.Text(), std::regex(kTime + " \\[INFO\\] Start GenerateLTVData job\\.\\.\\.\n" + kTime +
                                              " \\[ERROR\\] GenerateLTVData failed: store unreachable\n" + kTime +
                                              "  \\[ERROR\\] mission failed!  store unreachable\n")))
      << out.Text();
}

// Without a global MongoDB client the rebuild fails as a failed clear of
// the matrix, and the job function reports it.
TEST_F(JobKinds, TheLTVJobRunsTheMatrixRebuild) {
  StdoutCapture out;
  exec_job(jobs_, "GenerateLTVData", "LTV数据生成任务").Run();
  EXPECT_EQ(out.CountLines(kTime + " \\[ERROR\\] GenerateLTVData failed: failed to clear payment_retention_matrix: .*"),
            1u)
      << out.Text();
  EXPECT_EQ(out.CountLines(kTime + " \\[INFO\\] GenerateLTVData job finished successfully\\."), 0u) << out.Text();
}

TEST_F(JobKinds, TheDashboardJobCountsYesterdayAndReportsACountThatFailed) {
  // No game store is configured here, so every count of the day fails.
  StdoutCapture out;
  exec_job(jobs_, "GetDailyDashBoard", "DailyDashBoard数据统计任务").Run();
  const std::string failed = "CountTodayNewUserNum date:\\d{4}-\\d{2}-\\d{2} Aggregate err:no global MongoDB client.*";
  EXPECT_EQ(out.CountLines(" \\[INFO\\]GetDailyDashBoard job count date:\\d{4}-\\d{2}-\\d{2}"), 1u) << out.Text();
  EXPECT_EQ(out.CountLines(kTime + " \\[ERROR\\] GetDailyDashBoard failed: " + failed), 1u) << out.Text();
  EXPECT_EQ(out.CountLines(kTime + "  \\[ERROR\\] mission failed!  " + failed), 1u) << out.Text();
  EXPECT_EQ(out.Text().find("exec success"), std::string::npos) << out.Text();
}

TEST_F(JobKinds, AnalyticsWorkThatSucceedsIsReported) {
  StdoutCapture out;
  jobs_.jobList = jobs::JobFunctions({[] { return jobs::ExecResult{}; }, [] { return jobs::ExecResult{}; }});
  for (const char* target : {"GenerateLTVData", "GetDailyDashBoard"}) {
    exec_job(jobs_, target, target).Run();
    EXPECT_EQ(out.CountLines(kTime + " \\[INFO\\] Start " + target + " job\\.\\.\\."), 1u);
    EXPECT_EQ(out.CountLines(kTime + " \\[INFO\\] " + target + " job finished successfully\\."), 1u);
    EXPECT_EQ(out.CountLines(".*\\[Job\\] JobCore " + std::string(target) + " exec success , spend :.*"), 1u);
  }
}

TEST_F(JobKinds, RefusedExpressionIsReportedAndReturned) {
  StdoutCapture out;
  auto id = jobs::AddJob(*cron_, http_job("http://127.0.0.1:1/", "", "0 0 0 0 0 0 0"));
  ASSERT_FALSE(id);
  EXPECT_EQ(out.CountLines(
                kTime + "  \\[ERROR\\] JobCore AddJob error expected 5 or 6 fields, found 7: " + Lit("0 0 0 0 0 0 0")),
            1u)
      << out.Text();
  EXPECT_TRUE(cron_->Entries().empty());
}

TEST_F(JobKinds, HttpJobAnyStatusIsOneSuccessfulTry) {
  HttpRecorder rec;
  rec.SetAnswer(404, "not here");
  StdoutCapture out;
  ASSERT_TRUE(jobs::AddJob(*cron_, http_job(rec.Url("/hook"), "hook")));
  StartAndReachTen();
  ASSERT_TRUE(out.WaitFor("\\[Job\\] JobCore hook exec success , spend :")) << out.Text();
  ASSERT_EQ(rec.Requests().size(), 1u);
  const auto r = rec.Requests()[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/hook");
  EXPECT_EQ(r.Header("Accept"), "*/*");
  EXPECT_EQ(std::count_if(r.headers.begin(), r.headers.end(), [](const auto& h) { return h.first == "Accept"; }), 1);
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(out.Text().find("mission failed"), std::string::npos);
}

TEST_F(JobKinds, HttpJobRetriesAfterFiveTenAndFifteenSeconds) {
  StdoutCapture out;
  ASSERT_TRUE(jobs::AddJob(*cron_, http_job(closed_url(), "unreachable")));
  StartAndReachTen();
  const std::string failed = kTime + "  \\[ERROR\\] mission failed!  .+";
  auto retry = [](int s) {
    return kTime + " \\[INFO\\] Retry after the task fails " + std::to_string(s) + " seconds!  ";
  };

  int tries = 0;
  for (int wait : {5, 10, 15}) {
    ++tries;
    // The loop and the run, asleep for its wait.
    ASSERT_TRUE(clock_->WaitForSleepers(2)) << out.Text();
    EXPECT_EQ(out.CountLines(failed), static_cast<size_t>(tries)) << out.Text();
    EXPECT_EQ(out.CountLines(retry(wait)), 1u) << out.Text();
    clock_->Advance(std::chrono::seconds(wait - 1));
    ASSERT_TRUE(clock_->WaitForSleepers(2));
    EXPECT_EQ(out.CountLines(failed), static_cast<size_t>(tries)) << "tried again before " << wait << " s";
    clock_->Advance(1s);
  }
  // After the third wait the run ends without a further try or line.
  ASSERT_TRUE(clock_->WaitForSleepers(1));
  std::this_thread::sleep_for(100ms);  // time for a fourth try that must not come
  EXPECT_EQ(out.CountLines(failed), 3u);
  EXPECT_EQ(out.Text().find("exec success"), std::string::npos);
}

TEST_F(JobKinds, HttpJobWaitEndsWhenTheSchedulerStops) {
  StdoutCapture out;
  ASSERT_TRUE(jobs::AddJob(*cron_, http_job(closed_url())));
  StartAndReachTen();
  ASSERT_TRUE(clock_->WaitForSleepers(2));
  // A wait that the stop did not end would hold Stop for the whole grace.
  const auto t0 = std::chrono::steady_clock::now();
  cron_->Stop(60s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  EXPECT_EQ(out.CountLines(kTime + "  \\[ERROR\\] mission failed!  .+"), 1u);
}

// A removed entry's run that waits to try again tries no more: the peer
// takes each request and hangs up, so every try fails after reaching it.
TEST_F(JobKinds, ARemovedHttpJobRetriesNoMore) {
  HttpRecorder rec;
  rec.HangUp();
  StdoutCapture out;
  auto id = jobs::AddJob(*cron_, http_job(rec.Url("/hook"), "hung up"));
  ASSERT_TRUE(id);
  StartAndReachTen();
  ASSERT_TRUE(rec.WaitForRequests(1, 5s));
  ASSERT_TRUE(clock_->WaitForSleepers(2)) << out.Text();  // the loop and the run, in its 5 s wait
  auto removed = jobs::Remove(cron_, *id);
  ASSERT_EQ(removed.wait_for(2s), std::future_status::ready);
  ASSERT_TRUE(clock_->WaitForSleepers(1)) << "the run still waits";
  for (int i = 0; i < 6; ++i) {
    clock_->Advance(5s);
    ASSERT_TRUE(clock_->WaitForSleepers(1));
  }
  std::this_thread::sleep_for(200ms);  // time for a try that must not come
  EXPECT_EQ(rec.Requests().size(), 1u);
  EXPECT_EQ(out.CountLines(kTime + "  \\[ERROR\\] mission failed!  .+"), 1u) << out.Text();
}

// A run whose peer never answers ends as soon as it is told to stop, not
// at the end of its try's time limit, and sends nothing more.
TEST_F(JobKinds, AStoppedHttpRunEndsItsHangingTry) {
  HttpRecorder rec;
  rec.AnswerAfter(1h);
  StdoutCapture out;
  auto job = http_job(rec.Url("/hook"), "hanging");
  std::stop_source stop;
  auto run = std::async(std::launch::async, [&] { job.Run(stop.get_token()); });
  ASSERT_TRUE(rec.WaitForRequests(1, 5s));
  EXPECT_EQ(run.wait_for(300ms), std::future_status::timeout) << "the try did not wait for its answer";
  const auto t0 = std::chrono::steady_clock::now();
  stop.request_stop();
  // The transfer looks at its token about once a second while it waits;
  // one that did not would wait out its try's minute.
  ASSERT_EQ(run.wait_for(40s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  std::this_thread::sleep_for(200ms);  // a request sent as the run ended may still be on its way
  EXPECT_EQ(rec.Requests().size(), 1u);
  EXPECT_EQ(out.Text().find("mission failed"), std::string::npos) << "a stopped try is no failure";
  EXPECT_EQ(out.Text().find("Retry after"), std::string::npos) << out.Text();
}

// Runs of a job whose peer never answers overlap up to kRunsInFlight; the
// due times past that are skipped, each with a warning.
TEST_F(JobKinds, RunsOfOneJobInFlightAreBounded) {
  HttpRecorder rec;
  rec.AnswerAfter(1h);
  StdoutCapture out;
  ASSERT_TRUE(jobs::AddJob(*cron_, http_job(rec.Url("/hook"), "hanging", "* * * * * *")));
  cron_->Start();
  ASSERT_TRUE(clock_->WaitForSleepers(1));
  const int seconds = static_cast<int>(jobs::kRunsInFlight) + 4;
  for (int i = 0; i < seconds; ++i) {
    clock_->Advance(1s);
    ASSERT_TRUE(clock_->WaitForSleepers(1));
    // Each run's request in before the next second, so the count is exact.
    testsupport::WaitUntil([&] { return rec.Requests().size() >= std::min<std::size_t>(i + 1, jobs::kRunsInFlight); },
                           5s, 5ms);
  }
  std::this_thread::sleep_for(300ms);  // time for requests that must not come
  EXPECT_EQ(rec.Requests().size(), jobs::kRunsInFlight);
  EXPECT_EQ(out.CountLines(kTime + R"(\.\d{3} \[warning\] cron: entry \d+ skips a run: )" +
                           std::to_string(jobs::kRunsInFlight) + " of its runs are still going"),
            static_cast<std::size_t>(seconds) - jobs::kRunsInFlight)
      << out.Text();
  // The hanging tries end on the scheduler's stop; tries that did not would
  // hold it for the whole grace.
  const auto t0 = std::chrono::steady_clock::now();
  cron_->Stop(60s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
}

TEST_F(JobKinds, RemoveAnswersOnceTheEntryIsGone) {
  StdoutCapture out;
  auto id = jobs::AddJob(*cron_, exec_job(jobs_, "ExamplesOne", "", "", "* * * * * *"));
  ASSERT_TRUE(id);
  auto answer = jobs::Remove(cron_, *id);
  ASSERT_EQ(answer.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(answer.get());
  EXPECT_FALSE(cron_->Entry(*id));
  EXPECT_TRUE(out.WaitFor(kTime + "  \\[INFO\\] JobCore Remove success ,info entryID : " + std::to_string(*id) + "\n"));
  // An entry id that names nothing (a job not scheduled) still answers true.
  auto none = jobs::Remove(cron_, 0);
  ASSERT_EQ(none.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(none.get());
}

// Two schedulers on one clock stand for two server processes. With a
// locker each fire time of a job runs in one of them; without, in both.
// A built-in job (no job number) is named by its function, which here is
// this process's own, so no other test run shares its locks.
TEST(RunLocks, ALockerRunsEachFireTimeOfABuiltInJobOnce) {
  struct Case {
    bool locker;
    int runs;  // after three due seconds
  };
  for (const Case& c : {Case{true, 3}, Case{false, 6}}) {
    auto client = redistest::Connect();
    ASSERT_TRUE(client);
    common::global::Runtime runtime;
    runtime.SetLockerAdapter(c.locker ? std::make_shared<platform::locker::Locker>(client) : nullptr);
    std::atomic<int> runs{0};
    struct Count final : jobs::JobsExec {
      std::atomic<int>& runs;
      explicit Count(std::atomic<int>& r) : runs(r) {}
      jobs::ExecResult Exec(const std::any&) override {
        ++runs;
        return {};
      }
    };
    const std::string target = redistest::Prefix("builtin");
    jobs::State state{.runtime = &runtime, .jobList = {{target, std::make_shared<Count>(runs)}}};

    auto clock = std::make_shared<FakeClock>(ten_oclock());
    Scheduler a(clock), b(clock);
    for (Scheduler* s : {&a, &b}) {
      ASSERT_TRUE(jobs::AddJob(*s, exec_job(state, target, "built-in", "", "* * * * * *")));
      s->Start();
    }
    ASSERT_TRUE(clock->WaitForSleepers(2));
    for (int i = 0; i < 3; ++i) {
      clock->Advance(1s);
      ASSERT_TRUE(clock->WaitForSleepers(2));
    }
    a.Stop(2s);  // joins the runs
    b.Stop(2s);
    EXPECT_EQ(runs, c.runs) << (c.locker ? "with" : "without") << " a locker";
  }
}

}  // namespace
