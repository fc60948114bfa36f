#include "app/jobs/jobs.h"

#include <chrono>
#include <thread>

#include "app/jobs/job_line.h"
#include "platform/duration/duration.h"
#include "platform/httpclient/httpclient.h"
#include "platform/locker/locker.h"
#include "platform/log/log.h"

namespace app::jobs {

namespace {

using Clock = std::chrono::steady_clock;

// The levelled logger of the job state's registry (the default output's
// without one).
platform::log::Logger log_of(const State* state) {
  return state && state->runtime ? state->runtime->Log() : platform::log::Logger();
}

void exec_success(const State* state, const std::string& name, Clock::time_point start) {
  log_of(state).Info("[Job] JobCore " + name +
                     " exec success , spend :" + platform::duration::Format(Clock::now() - start));
}

// How long the lock of one run is kept. It is never released: another
// process whose clock lags, or whose loop wakes late, must still find the
// run taken, so the hold covers that lag; the next fire time has a key of
// its own.
constexpr std::chrono::minutes kRunLockHold{1};

// The host key under which `s` is registered ("" for a scheduler outside
// the registry): a stored job's number is only unique within its console
// database.
std::string host_of(const State* state, const platform::cron::Scheduler& s) {
  if (!state || !state->runtime) return {};
  for (const auto& [host, registered] : state->runtime->GetCrontab())
    if (registered.get() == &s) return host;
  return {};
}

// The name of a job's runs among all processes that share the locker: a
// stored job by its host and number, a built-in job (which acts on the one
// game) by its function.
std::string run_name(const State* state, const platform::cron::Scheduler& s, const JobCore& core) {
  if (core.JobId == 0) return "job:" + core.InvokeTarget;
  return host_of(state, s) + ":job:" + std::to_string(core.JobId);
}

// Whether this process does the run due at `due`: always without a
// locker; with one, when it took the run's lock first. A locker that cannot
// be asked does not keep the job from running.
bool claim_run(const State* state, const std::string& name, platform::cron::TimePoint due) {
  const auto locker = state && state->runtime ? state->runtime->GetLockerAdapter() : nullptr;
  if (!locker) return true;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(due.time_since_epoch()).count();
  auto lock = locker->Obtain(name + ":" + std::to_string(seconds), kRunLockHold);
  if (!lock) {
    PrintJobLine({" [ERROR] JobCore lock error", lock.error().text});
    return true;
  }
  return lock->has_value();
}

// Adds `run` under the job's expression, marked with its job number (so
// that a stop notice finds the job's entries) and bounded to kRunsInFlight
// runs at once; `run` is handed the run's stop token.
common::service::Result<int64_t> add(platform::cron::Scheduler& s, const JobCore& core, const State* state,
                                     std::function<void(std::stop_token)> run) {
  auto id = s.AddTimedFunc(
      core.CronExpression,
      [state, run = std::move(run), name = run_name(state, s, core)](const platform::cron::RunContext& r) {
        if (claim_run(state, name, r.due)) run(r.stop);
      },
      {.tag = core.JobId, .max_runs = kRunsInFlight});
  if (!id) PrintJobLine({" [ERROR] JobCore AddJob error", id.error().text});
  return id;
}

// One try of an HTTP job: connection and whole-request limits of its own,
// since a stalled peer must not hold a run for ever.
constexpr std::chrono::seconds kConnectLimit{10};
constexpr std::chrono::seconds kTryLimit{60};

}  // namespace

void ExecJob::Run() {
  const auto start = Clock::now();
  static const JobList kNone;
  const JobList& jobList = state ? state->jobList : kNone;
  auto fn = jobList.find(core.InvokeTarget);
  if (fn == jobList.end() || !fn->second) {
    log_of(state).Warn("[Job] ExecJob Run job nil");
    return;
  }
  if (auto r = fn->second->Exec(std::any(core.Args)); !r) {
    PrintJobLine({" [ERROR] mission failed! ", r.error().text});
    return;
  }
  exec_success(state, core.Name, start);
}

common::service::Result<int64_t> ExecJob::addJob(platform::cron::Scheduler& s) const {
  // A job function is not interrupted: it ends when it returns.
  return add(s, core, state, [job = std::make_shared<ExecJob>(*this)](std::stop_token) { job->Run(); });
}

void HttpJob::Run() { Run(std::stop_token{}); }

void HttpJob::Run(std::stop_token stop) {
  const auto start = Clock::now();
  // The reply's body is neither kept nor waited for, so a failed try has none to show.
  const platform::httpclient::Request request{.method = "GET",
                                              .url = core.InvokeTarget,
                                              .headers = {{"Accept", "*/*"}, {"Content-Type", "application/json"}},
                                              .limits = {.connect = kConnectLimit, .total = kTryLimit},
                                              .read_body = false,
                                              .stop = stop};
  const std::string body;
  for (int failed = 0; failed < retryCount;) {
    if (stop.stop_requested()) return;
    auto reply = platform::httpclient::Send(request);
    if (reply) return exec_success(state, core.Name, start);
    if (stop.stop_requested()) return;  // cut short, not failed: no retry follows
    PrintJobLine({" [ERROR] mission failed! ", reply.error().text});
    PrintFormattedJobLine(" [INFO] Retry after the task fails " + std::to_string(5 * (failed + 1)) + " seconds! " +
                          body + " \n");
    ++failed;
    if (!clock_->SleepFor(std::chrono::seconds(5 * failed), stop)) return;
  }
}

common::service::Result<int64_t> HttpJob::addJob(platform::cron::Scheduler& s) const {
  auto job = std::make_shared<HttpJob>(*this);
  job->clock_ = s.GetClock();
  return add(s, core, state, [job](std::stop_token stop) { job->Run(stop); });
}

common::service::Result<int64_t> AddJob(platform::cron::Scheduler& s, const Job& job) { return job.addJob(s); }

void RemoveEntry(platform::cron::Scheduler& s, int64_t entry_id) {
  s.Remove(entry_id);
  PrintJobLine({" [INFO] JobCore Remove success ,info entryID :", entry_id});
}

std::future<bool> Remove(std::shared_ptr<platform::cron::Scheduler> s, int64_t entry_id) {
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> result = answer->get_future();
  auto remove = [s = std::move(s), entry_id, answer] {
    RemoveEntry(*s, entry_id);
    answer->set_value(true);
  };
  try {
    std::thread(remove).detach();
  } catch (const std::system_error&) {
    remove();  // no thread to be had: remove here, which is quick
  }
  return result;
}

// ------------------------------------------------------------ job functions

ExecResult ExamplesOne::Exec(const std::any& arg) {
  const std::string done = JobTime() + " [INFO] JobCore ExamplesOne exec success";
  if (const auto* text = std::any_cast<std::string>(&arg)) {
    if (!text->empty()) {
      WriteStdoutLine("string " + *text + "\n");
      WriteStdoutLine(done + " " + *text + "\n");
    } else {
      WriteStdoutLine("arg is nil\n");
      WriteStdoutLine(done + " arg is nil\n");
    }
  }
  return {};
}

namespace {

ExecResult analytics_job(std::string_view name, const std::function<ExecResult()>& work) {
  PrintJobLine({"[INFO] Start " + std::string(name) + " job..."});
  ExecResult r = work ? work() : ExecResult{};
  if (!r) {
    PrintFormattedJobLine(" [ERROR] " + std::string(name) + " failed: " + r.error().text + "\n");
    return r;
  }
  PrintJobLine({"[INFO] " + std::string(name) + " job finished successfully."});
  return {};
}

}  // namespace

ExecResult GenerateLTVDataJob::Exec(const std::any&) { return analytics_job("GenerateLTVData", work); }

ExecResult GetDailyDashBoardJob::Exec(const std::any&) { return analytics_job("GetDailyDashBoard", work); }

JobList JobFunctions(AnalyticsWork analytics) {
  auto ltv = std::make_shared<GenerateLTVDataJob>();
  ltv->work = std::move(analytics.GenerateLTVData);
  auto dashboard = std::make_shared<GetDailyDashBoardJob>();
  dashboard->work = std::move(analytics.GetYesterdayDailyDashboard);
  return {
      {"ExamplesOne", std::make_shared<ExamplesOne>()},
      {"GenerateLTVData", std::move(ltv)},
      {"GetDailyDashBoard", std::move(dashboard)},
  };
}

}  // namespace app::jobs
