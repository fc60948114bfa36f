#include "app/jobs/service/sys_job.h"

#include <mutex>

#include "app/jobs/jobs.h"
#include "app/jobs/models/sys_job.h"

namespace app::jobs::service {

namespace {

// Starts run one at a time, so that two starts of one job read, replace and
// store its entry one after the other and leave one entry.
std::mutex& start_lock() {
  static std::mutex& mu = *new std::mutex;
  return mu;
}

}  // namespace

SysJob::SysJob() : remove(jobs::Remove) {}

std::expected<void, std::string> SysJob::RemoveJob(const common::dto::GeneralDelDto& c) {
  models::SysJob row;
  platform::sql::Query q = row.NewQuery(Orm->dialect());
  q.WhereKey(c.Id);
  if (auto r = Orm->First(q, row, Log); !r) {
    Log.Error("db error: " + r.error().message);
    return std::unexpected(r.error().message);
  }

  std::future<bool> answer = remove(Cron, row.EntryId);
  if (answer.wait_for(kRemoveWait) != std::future_status::ready) {
    Msg = kRemoveTimedOut;
    return {};
  }
  if (answer.get()) {
    if (auto r = models::ClearEntryId(*Orm, row.EntryId); !r) {
      Log.Error("db error: " + r.error().message);
      return std::unexpected(r.error().message);
    }
  }
  Msg.clear();
  return {};
}

std::expected<void, std::string> SysJob::StartJob(const common::dto::GeneralGetDto& c) {
  std::lock_guard serial(start_lock());
  models::SysJob row;
  platform::sql::Query q = row.NewQuery(Orm->dialect());
  q.WhereKey(c.Id);
  if (auto r = Orm->First(q, row, Log); !r) {
    Log.Error("db error: " + r.error().message);
    return std::unexpected(r.error().message);
  }
  if (row.Status == models::kJobStatusStopped) return std::unexpected(std::string(kJobStopped));

  JobCore core;
  core.InvokeTarget = row.InvokeTarget;
  core.CronExpression = row.CronExpression;
  core.JobId = row.JobId;
  core.Name = row.JobName;
  std::expected<int64_t, std::string> added;
  if (row.JobType == models::kJobTypeHttp) {
    HttpJob job;
    job.core = core;
    added = AddJob(*Cron, job);
    if (!added) Log.Error("jobs AddJob[HttpJob] error: " + added.error());
  } else {
    ExecJob job;
    job.core = core;
    job.core.Args = row.Args;
    added = AddJob(*Cron, job);
    if (!added) Log.Error("jobs AddJob[ExecJob] error: " + added.error());
  }
  if (!added) return std::unexpected(added.error());

  const int64_t old_entry = row.EntryId;
  row.EntryId = *added;
  if (auto r = row.Update(*Orm, c.Id); !r) {
    // The row still names the old entry, which keeps running; the new one
    // would have no row to be removed through.
    Cron->Remove(*added);
    Log.Error("db error: " + r.error().message);
    return std::unexpected(r.error().message);
  }
  if (old_entry > 0 && old_entry != *added) Cron->Remove(old_entry);
  return {};
}

}  // namespace app::jobs::service
