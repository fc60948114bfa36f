#include "app/jobs/service/sys_job.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/jobs/models/sys_job.h"
#include "app/jobs/notice.h"
#include "platform/sql/key_batches.h"

namespace app::jobs::service {

namespace {

namespace svc = common::service;

// A statement's failure, logged as the database's.
std::unexpected<svc::Error> logged(const platform::log::Logger& log, const platform::sql::Error& error) {
  log.Error("db error: " + error.message);
  return svc::Fault(error.message);
}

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
  if (auto r = db.First(q, row, log); !r) return logged(log, r.error());
  return row;
}

// The rows within `scope`.
platform::sql::Query scoped(const platform::sql::Database& db, const platform::sql::Scope& scope) {
  platform::sql::Query q = models::SysJob{}.NewQuery(db.dialect());
  q.Apply(scope);
  return q;
}

}  // namespace

svc::Result<svc::Page<models::SysJob>> SysJob::GetPage(dto::SysJobSearch& search,
                                                       const platform::sql::Scope& scope) const {
  platform::sql::Query q = models::SysJob{}.NewQuery(Orm->dialect());
  common::dto::Pagination& paging = search.Pagination;
  q.Apply(common::dto::MakeCondition(common::dto::Search(search)))
      .Apply(common::dto::Paginate(paging.GetPageSize(), paging.GetPageIndex()))
      .Apply(scope);
  svc::Page<models::SysJob> page;
  auto read = Orm->Find(q, page.list, *Log);
  auto counted = read ? Orm->Count(q, *Log) : platform::sql::Result<int64_t>(std::unexpected(read.error()));
  if (!counted && !counted.error().NotFound()) return svc::Fault(counted.error().message);
  page.count = counted.value_or(0);
  return page;
}

svc::Result<dto::SysJobItem> SysJob::Get(const common::dto::IdOrIds& id, const platform::sql::Scope& scope) const {
  platform::sql::Query q = scoped(*Orm, scope);
  common::dto::WhereIds(q, id);
  dto::SysJobItem item;
  // A missing row and one outside the caller's data scope look alike.
  if (auto read = Orm->First(q, item, *Log); !read)
    return read.error().NotFound() ? svc::Refused(std::string(svc::kNotFound)) : svc::Fault(read.error().message);
  return item;
}

svc::Result<int64_t> SysJob::Insert(const dto::SysJobControl& req) const {
  models::SysJob job;
  req.Generate(job);
  if (auto made = job.Insert(*Orm, *Log); !made) return svc::Fault(made.error().message);
  return job.JobId;
}

svc::Result<int64_t> SysJob::Update(const dto::SysJobControl& req, const platform::sql::Scope& scope) const {
  platform::sql::Query q = scoped(*Orm, scope);
  common::dto::WhereIds(q, req.GetId());
  models::SysJob job;
  req.Generate(job);
  auto n = Orm->Updates(q, job, *Log);
  if (!n) return svc::Fault(n.error().message);
  // Matched rows, not changed ones: an unchanged resend still succeeds.
  if (*n == 0) return svc::Refused(std::string(svc::kNoUpdate));
  return job.JobId;
}

common::service::Result<> SysJob::RemoveJob(const common::dto::GeneralDelDto& c) {
  return read_row(*Orm, *Log, c.Id).and_then([&](const models::SysJob& row) -> svc::Result<> {
    std::future<bool> answer = remove(Cron, row.EntryId);
    if (answer.wait_for(kRemoveWait) != std::future_status::ready) {
      Msg = kRemoveTimedOut;
      return {};
    }
    if (answer.get()) {
      if (auto r = models::ClearEntryId(*Orm, row.EntryId); !r) return logged(*Log, r.error());
      // The row now holds no entry: every process that runs the job stops it.
      if (Jobs) AnnounceJobsStopped(*Jobs, {row.JobId}, *Log);
    }
    Msg.clear();
    return {};
  });
}

common::service::Result<> SysJob::StartJob(const common::dto::GeneralGetDto& c) {
  const auto serial = start_lock(Jobs);
  return read_row(*Orm, *Log, c.Id).and_then([&](models::SysJob row) { return start(row, c.Id); });
}

common::service::Result<> SysJob::start(models::SysJob& row, int64_t job_id) const {
  if (row.Status == models::kJobStatusStopped) return svc::Fault(std::string(kJobStopped));

  JobCore core;
  core.InvokeTarget = row.InvokeTarget;
  core.CronExpression = row.CronExpression;
  core.JobId = row.JobId;
  core.Name = row.JobName;
  svc::Result<int64_t> added;
  if (row.JobType == models::kJobTypeHttp) {
    HttpJob job;
    job.state = Jobs;
    job.core = core;
    added = AddJob(*Cron, job);
    if (!added) Log->Error("jobs AddJob[HttpJob] error: " + added.error().text);
  } else {
    ExecJob job;
    job.state = Jobs;
    job.core = core;
    job.core.Args = row.Args;
    added = AddJob(*Cron, job);
    if (!added) Log->Error("jobs AddJob[ExecJob] error: " + added.error().text);
  }
  return added.and_then([&](int64_t entry) -> svc::Result<> {
    const int64_t old_entry = row.EntryId;
    row.EntryId = entry;
    if (auto r = row.Update(*Orm, job_id); !r) {
      // The row still names the old entry, which keeps running; the new one
      // would have no row to be removed through.
      Cron->Remove(entry);
      return logged(*Log, r.error());
    }
    if (old_entry > 0 && old_entry != entry) Cron->Remove(old_entry);
    return {};
  });
}

common::service::Result<int64_t> SysJob::DeleteJobs(const common::dto::IdOrIds& ids,
                                                    const platform::sql::Scope& scope) {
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
    platform::sql::Query part = scoped(*Orm, scope);
    common::dto::WhereIds(part, std::vector<int64_t>(keys.begin() + from, keys.begin() + to));
    std::vector<models::SysJob> rows;
    if (auto r = Orm->Find(part, rows, *Log); !r && !r.error().NotFound()) return svc::Fault(r.error().message);
    deleted.insert(deleted.end(), rows.begin(), rows.end());
  }
  auto n = common::dto::DeleteIds(*Orm, scoped(*Orm, scope), ids, *Log);
  if (!n) return svc::Fault(n.error().message);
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
