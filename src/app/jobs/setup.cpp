/*
 * Fills one cron scheduler per host with the jobs stored in that host's database, starts it, and
 * then blocks until a stop is asked for. Setup registers each scheduler with the runtime; setup
 * looks it up again by host, turns the stored rows into jobs and writes the new entry ids back.
 * Stop hands its deadline over through the core's stopMu, stopCv and stopRequested, so it has to
 * be called from a thread other than the one inside Setup.
 */
#include <chrono>
#include <vector>

#include "app/jobs/job_line.h"
#include "app/jobs/jobs.h"
#include "app/jobs/models/sys_job.h"
#include "app/jobs/notice.h"
#include "platform/sql/database.h"

namespace app::jobs {

namespace {

using platform::cron::Scheduler;

JobCore core_of(const models::SysJob& row) {
  JobCore core;
  core.InvokeTarget = row.InvokeTarget;
  core.CronExpression = row.CronExpression;
  core.JobId = row.JobId;
  core.Name = row.JobName;
  return core;
}

void add_builtin(const State& state, Scheduler& s, const char* target, const char* name, const char* expression,
                 const char* added, const char* failed) {
  ExecJob job;
  // The job keeps a pointer to the caller's State, so that State must outlive every run of the
  // job.
  job.state = &state;
  job.core.InvokeTarget = target;
  job.core.Name = name;
  job.core.CronExpression = expression;
  auto id = AddJob(s, job);
  if (id)
    PrintJobLine({added, *id});
  else
    PrintJobLine({failed, id.error().text});
}

}  // namespace

void StartLTVDataGenerationJob(const State& state, Scheduler& s) {
  add_builtin(state, s, "GenerateLTVData", "LTV数据生成任务", "0 */10 * * * *",
              " [INFO] LTV data generation job added successfully, entry ID:",
              " [ERROR] Failed to add LTV data generation job:");
}

void StartGetDailyDashBoardJob(const State& state, Scheduler& s) {
  add_builtin(
      state, s, "GetDailyDashBoard", "DailyDashBoard数据统计任务", "0 */3600 * * * *",
      " [INFO] GetDailyDashBoard job added successfully, entry ID:", " [ERROR] Failed to add GetDailyDashBoard job:");
}

void setup(const State& state, const std::string& host, const std::shared_ptr<platform::sql::Database>& db) {
  auto s = state.runtime ? state.runtime->GetCrontabKey(host) : nullptr;
  if (!s) return;

  const models::SysJob table;
  std::vector<models::SysJob> rows;
  if (!db) {
    PrintJobLine({" [ERROR] JobCore init error", "no console database"});
  } else if (auto r = table.GetList(*db, rows); !r) {
    PrintJobLine({" [ERROR] JobCore init error", r.error().message});
    // Drops rows that a failed read may have left behind, so that no partial list is scheduled.
    rows.clear();
  }
  if (rows.empty()) PrintJobLine({" [INFO] JobCore total:0"});
  // The old ids are cleared before the loop writes new ones; the other way round would wipe the
  // fresh ids.
  if (db) {
    if (auto r = table.RemoveAllEntryID(*db); !r)
      PrintJobLine({" [ERROR] JobCore remove entry_id error", r.error().message});
  }

  for (const auto& row : rows) {
    int64_t entry_id = 0;
    if (row.JobType == models::kJobTypeHttp) {
      HttpJob job;
      job.state = &state;
      job.core = core_of(row);
      entry_id = AddJob(*s, job).value_or(0);
    } else if (row.JobType == models::kJobTypeExec) {
      ExecJob job;
      job.state = &state;
      job.core = core_of(row);
      job.core.Args = row.Args;
      entry_id = AddJob(*s, job).value_or(0);
    }
    // Rows exist only when db is set, which is what lets the update below dereference it.
    models::SysJob stored;
    stored.EntryId = entry_id;
    (void)stored.Update(*db, row.JobId);  // a failure leaves the row at 0, which start-up just wrote
  }

  // exchange returns the previous value, so with three hosts only the first to get here adds the
  // built-in jobs.
  if (!state.core->builtinsAdded.exchange(true)) {
    StartLTVDataGenerationJob(state, *s);
    StartGetDailyDashBoardJob(state, *s);
  }
  s->Start();
  PrintJobLine({" [INFO] JobCore start success."});
}

void Setup(const State& state, const Databases& databases) {
  PrintJobLine({" [INFO] JobCore Starting..."});
  std::vector<std::shared_ptr<Scheduler>> made;
  CoreState& core = *state.core;
  for (const auto& [host, db] : databases) {
    {
      std::lock_guard lock(core.stopMu);
      if (core.stopRequested) break;
    }
    auto s = std::make_shared<Scheduler>(platform::cron::SystemClock(),
                                         state.runtime ? state.runtime->Log() : platform::log::Logger());
    // Has to come before setup, which finds the scheduler by host and returns at once without it.
    if (state.runtime) state.runtime->SetCrontab(host, s);
    made.push_back(s);
    setup(state, host, db);
  }
  // Once every scheduler is filled, so that the look at the rows that each
  // subscription makes covers the jobs of this start.
  WatchJobNotices(state);
  std::chrono::steady_clock::time_point deadline;
  {
    std::unique_lock lock(core.stopMu);
    core.stopCv.wait(lock, [&] { return core.stopRequested; });
    deadline = core.stopDeadline;
  }
  // Two passes, so that no scheduler goes unasked while another is waited for. The second shares
  // one deadline: with 10 s left and 4 s spent on the first scheduler, the next gets 6 s, and a
  // passed deadline gives 0.
  for (const auto& s : made) s->Stop(std::chrono::milliseconds(0));
  for (const auto& s : made)
    s->Stop(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())));
}

void Stop(const State& state, std::chrono::steady_clock::time_point deadline) {
  CoreState& core = *state.core;
  std::lock_guard lock(core.stopMu);
  // The first deadline stands; later calls change nothing.
  if (core.stopRequested) return;
  core.stopRequested = true;
  core.stopDeadline = deadline;
  core.stopCv.notify_all();
}

}  // namespace app::jobs
