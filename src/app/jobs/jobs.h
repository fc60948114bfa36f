// The job core: the kinds of stored jobs, the job-function table, the
// built-in analytics jobs, and the set-up that gives every console database
// a running scheduler filled from its "sys_job" rows.
//
// Progress goes to standard output as job lines (job_line.h); run results
// go to the levelled logger.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "common/global/runtime.h"
#include "common/service/error.h"
#include "platform/cron/scheduler.h"

namespace platform::sql {
class Database;
}

namespace app::jobs {

using ExecResult = common::service::Result<>;

struct State;
class StopChecks;

// A job function: what an exec job calls by name.
class JobsExec {
 public:
  virtual ~JobsExec() = default;
  // `arg` is the job's argument text (a std::string, also when empty).
  virtual ExecResult Exec(const std::any& arg) = 0;
};

// The job-function table, by invoke-target name.
using JobList = std::map<std::string, std::shared_ptr<JobsExec>>;

// The analytics work behind the two built-in job functions: the LTV matrix
// rebuild and yesterday's dashboards. Start-up hands in the game data's
// own; a missing one does nothing.
struct AnalyticsWork {
  std::function<ExecResult()> GenerateLTVData;
  std::function<ExecResult()> GetYesterdayDailyDashboard;
};

// The server's table: "ExamplesOne", "GenerateLTVData" and
// "GetDailyDashBoard", each with the job function of that name (the last
// two running `analytics`).
JobList JobFunctions(AnalyticsWork analytics = {});

// Tries of one HTTP-job run; after the n-th failed try the run waits 5 × n seconds.
inline constexpr int retryCount = 3;

// Runs of one entry in flight at once. Runs may overlap (a failing HTTP
// job's tries and waits outlast a short period), but a URL that never
// answers must not add a thread and a connection every period: a due time
// that finds this many runs of its entry still going is skipped.
inline constexpr std::size_t kRunsInFlight = 8;

// What both job kinds are made of.
struct JobCore {
  std::string InvokeTarget;  // URL or job-function name
  std::string Name;          // shown in the completion line of a run
  int64_t JobId = 0;         // 0 for the built-in jobs
  int64_t EntryId = 0;       // not filled: the entry id goes into the row
  std::string CronExpression;
  std::string Args;  // exec jobs only
};

class Job : public platform::cron::Job {
 public:
  JobCore core;
  // What the job runs with; it outlives the schedulers. Without one a run
  // finds no job function, no locker and no host.
  const State* state = nullptr;

  // Adds a copy of this job to `s` under its own expression. A refused
  // expression prints " [ERROR] JobCore AddJob error" and the reason.
  virtual common::service::Result<int64_t> addJob(platform::cron::Scheduler& s) const = 0;
};

// Calls the job function named by InvokeTarget with Args.
class ExecJob final : public Job {
 public:
  void Run() override;
  common::service::Result<int64_t> addJob(platform::cron::Scheduler& s) const override;
};

// GET of the URL in InvokeTarget; any HTTP status succeeds, and a request
// that fails is tried again up to retryCount tries in all.
class HttpJob final : public Job {
 public:
  void Run() override;
  // A run that ends, without a further try or line, once `stop` is
  // requested: in the scheduler, once its entry is removed or the
  // scheduler stops, also in the middle of a try or a wait.
  void Run(std::stop_token stop);
  common::service::Result<int64_t> addJob(platform::cron::Scheduler& s) const override;

 private:
  // Taken from the scheduler the job is added to: its waits follow that
  // scheduler's clock.
  std::shared_ptr<platform::cron::Clock> clock_ = platform::cron::SystemClock();
};

common::service::Result<int64_t> AddJob(platform::cron::Scheduler& s, const Job& job);

// Takes the entry out of `s` (its runs in flight are told to stop) and
// prints the removal's job line.
void RemoveEntry(platform::cron::Scheduler& s, int64_t entry_id);

// Removes an entry in a task of its own; the answer (true once the entry is
// gone) arrives on the returned future, which never makes the task wait.
std::future<bool> Remove(std::shared_ptr<platform::cron::Scheduler> s, int64_t entry_id);

// The built-in jobs, exec jobs without a row, running with `state`:
// "GenerateLTVData" every ten minutes, "GetDailyDashBoard" at every full hour.
void StartLTVDataGenerationJob(const State& state, platform::cron::Scheduler& s);
void StartGetDailyDashBoardJob(const State& state, platform::cron::Scheduler& s);

using Databases = std::map<std::string, std::shared_ptr<platform::sql::Database>>;

// The start of the job core, run in a task of its own: for every database a
// new scheduler registered under its host key in the state's registry and
// set up, then a wait until Stop, which then stops the schedulers.
void Setup(const State& state, const Databases& databases);
// Sets up and starts the scheduler that the state's registry gives for
// `host`: the database's enabled rows, then (for the first scheduler of the
// state only, so their runs never coincide) the built-in jobs.
void setup(const State& state, const std::string& host, const std::shared_ptr<platform::sql::Database>& db);
// Ends the wait of Setup with `state`; the schedulers' runs in flight are
// asked to end and get until `deadline` to do so (the server's stop gives
// its own).
void Stop(const State& state,
          std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5));

// The job functions of the table.
struct ExamplesOne final : JobsExec {
  ExecResult Exec(const std::any& arg) override;
};
struct GenerateLTVDataJob final : JobsExec {
  std::function<ExecResult()> work;
  ExecResult Exec(const std::any& arg) override;
};
struct GetDailyDashBoardJob final : JobsExec {
  std::function<ExecResult()> work;
  ExecResult Exec(const std::any& arg) override;
};

// What the job core reads while jobs run. Start-up fills its own before
// Setup and hands it to the jobs and the job routes; runs read it
// afterwards on any thread, without a lock. Start-up's is never destroyed,
// so a run still in flight at exit finds it; a test builds its own.
// What the job core keeps from one call to the next.
struct CoreState {
  // The built-in jobs go into the first scheduler set up only: with several
  // console databases their runs would otherwise coincide, and two LTV
  // rebuilds at once would empty and fill the same collection together.
  std::atomic<bool> builtinsAdded{false};
  // Stop's request, which Setup waits for.
  std::mutex stopMu;
  std::condition_variable stopCv;
  bool stopRequested = false;
  std::chrono::steady_clock::time_point stopDeadline;  // for the runs in flight to end
  // Starts of jobs one at a time (service/sys_job.cpp).
  std::mutex startLock;
};

struct State {
  // The schedulers by host and the locker; none in a test that needs neither.
  common::global::Runtime* runtime = nullptr;
  JobList jobList;
  // The checks that stop the jobs a notice names (notice.h); none in a test
  // that needs none.
  std::shared_ptr<StopChecks> stopChecks;
  std::shared_ptr<CoreState> core = std::make_shared<CoreState>();
};

}  // namespace app::jobs
