#include "app/jobs/service/sys_job.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/jobs/models/sys_job.h"
#include "app/jobs/notice.h"
#include "platform/sql/key_batches.h"

namespace app::jobs::service {

namespace {

// Starts run one at a time, so that two starts of one job read, replace and
// store its entry one after the other and leave one entry: under the job
// state's lock (a service without one, a test's, starts as it is called).
std::unique_lock<std::mutex> start_lock(const State* jobs) {
  return jobs ? std::unique_lock(jobs->core->startLock) : std::unique_lock<std::mutex>();
}

// The live row `job_id`; a failure is logged as the statement's.
common::service::Result<models::SysJob> read_row(platform::sql::Database& db, const platform::log::Logger& log,
                                                 int64_t job_id) {
  models::SysJob row;
  platform::sql::Query q = row.NewQuery(db.dialect());
  q.WhereKey(job_id);
  if (auto r = db.First(q, row, log); !r) {
    log.Error("db error: " + r.error().message);
    return std::unexpected(r.error().message);
  }
  return row;
}

}  // namespace

common::service::Result<> SysJob::RemoveJob(const common::dto::GeneralDelDto& c) {
  auto row = read_row(*Orm, *Log, c.Id);
  if (!row) return std::unexpected(row.error());

  std::future<bool> answer = remove(Cron, row->EntryId);
  if (answer.wait_for(kRemoveWait) != std::future_status::ready) {
    Msg = kRemoveTimedOut;
    return {};
  }
  if (answer.get()) {
    if (auto r = models::ClearEntryId(*Orm, row->EntryId); !r) {
      Log->Error("db error: " + r.error().message);
      return std::unexpected(r.error().message);
    }
    // The row now holds no entry: every process that runs the job stops it.
    if (Jobs) AnnounceJobsStopped(*Jobs, {row->JobId}, *Log);
  }
  Msg.clear();
  return {};
}

common::service::Result<> SysJob::StartJob(const common::dto::GeneralGetDto& c) {
  const auto serial = start_lock(Jobs);
  auto read = read_row(*Orm, *Log, c.Id);
  if (!read) return std::unexpected(read.error());
  models::SysJob& row = *read;
  if (row.Status == models::kJobStatusStopped) return std::unexpected(std::string(kJobStopped));

  JobCore core;
  core.InvokeTarget = row.InvokeTarget;
  core.CronExpression = row.CronExpression;
  core.JobId = row.JobId;
  core.Name = row.JobName;
  std::expected<int64_t, std::string> added;
  if (row.JobType == models::kJobTypeHttp) {
    HttpJob job;
    job.state = Jobs;
    job.core = core;
    added = AddJob(*Cron, job);
    if (!added) Log->Error("jobs AddJob[HttpJob] error: " + added.error());
  } else {
    ExecJob job;
    job.state = Jobs;
    job.core = core;
    job.core.Args = row.Args;
    added = AddJob(*Cron, job);
    if (!added) Log->Error("jobs AddJob[ExecJob] error: " + added.error());
  }
  if (!added) return std::unexpected(added.error());

  const int64_t old_entry = row.EntryId;
  row.EntryId = *added;
  if (auto r = row.Update(*Orm, c.Id); !r) {
    // The row still names the old entry, which keeps running; the new one
    // would have no row to be removed through.
    Cron->Remove(*added);
    Log->Error("db error: " + r.error().message);
    return std::unexpected(r.error().message);
  }
  if (old_entry > 0 && old_entry != *added) Cron->Remove(old_entry);
  return {};
}

common::service::Result<int64_t> SysJob::DeleteJobs(const platform::sql::Query& scope,
                                                    const common::dto::IdOrIds& ids) {
  // Under the start lock: a start between the read and the delete would
  // leave an entry behind that this delete never saw.
  const auto serial = start_lock(Jobs);
  std::vector<int64_t> keys;
  if (const auto* one = std::get_if<int64_t>(&ids))
    keys.push_back(*one);
  else
    keys = std::get<std::vector<int64_t>>(ids);
  std::vector<models::SysJob> deleted;
  for (std::size_t from = 0; from < keys.size(); from += platform::sql::kKeysPerStatement) {
    const auto to = std::min(keys.size(), from + platform::sql::kKeysPerStatement);
    platform::sql::Query part = scope;
    common::dto::WhereIds(part, std::vector<int64_t>(keys.begin() + from, keys.begin() + to));
    std::vector<models::SysJob> rows;
    if (auto r = Orm->Find(part, rows, *Log); !r && !r.error().NotFound()) return std::unexpected(r.error().message);
    deleted.insert(deleted.end(), rows.begin(), rows.end());
  }
  auto n = common::dto::DeleteIds(*Orm, scope, ids, *Log);
  if (!n) return std::unexpected(n.error().message);
  std::vector<int64_t> jobs;
  for (const auto& row : deleted) {
    jobs.push_back(row.JobId);
    if (!Cron || row.EntryId <= 0) continue;
    Cron->Remove(row.EntryId);
    if (auto r = models::ClearEntryId(*Orm, row.EntryId); !r) Log->Error("db error: " + r.error().message);
  }
  // Other processes on this console database run the deleted jobs too.
  if (Jobs) AnnounceJobsStopped(*Jobs, jobs, *Log);
  return *n;
}

}  // namespace app::jobs::service
