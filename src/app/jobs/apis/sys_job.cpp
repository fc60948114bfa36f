#include "app/jobs/apis/sys_job.h"

#include <optional>
#include <string>

#include "app/jobs/service/sys_job.h"
#include "common/dto/requests.h"
#include "common/global/runtime.h"

namespace app::jobs::apis {

namespace {

using common::api::Api;
using common::api::From;
namespace sql = platform::sql;
namespace svc = common::service;

// The caller's data scope on the job table.
sql::Scope data_scope(Api& e) {
  return common::actions::Permission(models::SysJob{}.TableName(),
                                     common::actions::GetPermissionFromContext(e.Context()));
}

// The rows within the caller's data scope.
sql::Query scoped(Api& e) {
  sql::Query q = models::SysJob{}.NewQuery(e.Db().dialect());
  q.Apply(data_scope(e));
  return q;
}

// The rows of `ids` within the caller's data scope.
sql::Query scoped(Api& e, const common::dto::IdOrIds& ids) {
  sql::Query q = scoped(e);
  common::dto::WhereIds(q, ids);
  return q;
}

// The service with the scheduler of the request's host; a host without one
// is refused (kNoScheduler, the host logged here) and nothing is touched.
SysJob::Result<service::SysJob> scheduled(Api& e) {
  const std::string host(e.Context().Host());
  auto cron = common::global::Runtime::Instance().GetCrontabKey(host);
  if (!cron) {
    e.Log().Error("no job scheduler for host " + host);
    return svc::Refused(std::string(kNoScheduler));
  }
  service::SysJob s(e.Db(), e.Log());
  s.Cron = std::move(cron);
  return s;
}

// The scheduler routes take their id from the path alone; a body is neither
// needed nor read. A refusal (no scheduler) is answered with code 500 too.
constexpr common::api::FailureAnswer kRemoveFailed =
    common::api::FailureAnswer::ErrorText().Logged("RemoveJob error, %s").RefusalsAs(500);
constexpr common::api::FailureAnswer kStartFailed =
    common::api::FailureAnswer::ErrorText().Logged("GetCrontabKey error, %s").RefusalsAs(500);

}  // namespace

platform::http::HandlersChain SysJob::Route(common::api::CrudRoute route, std::string, platform::http::HandlerFunc fn) {
  std::string_view name;
  switch (route) {
    case common::api::kGetPage:
      name = "IndexAction";
      break;
    case common::api::kGet:
      name = "ViewAction";
      break;
    case common::api::kInsert:
      name = "CreateAction";
      break;
    case common::api::kUpdate:
      name = "UpdateAction";
      break;
    default:
      name = "DeleteAction";
      break;
  }
  platform::http::HandlersChain chain;
  if (route != common::api::kInsert) chain.push_back(common::actions::PermissionAction());
  chain.emplace_back(std::string(name), std::move(fn));
  return chain;
}

SysJob::Result<> SysJob::GetPage(Api& e, PageReq& req, int64_t& count) {
  sql::Query q = models::SysJob{}.NewQuery(e.Db().dialect());
  common::dto::Pagination& paging = req.Pagination;
  q.Apply(common::dto::MakeCondition(common::dto::Search(req)))
      .Apply(common::dto::Paginate(paging.GetPageSize(), paging.GetPageIndex()))
      .Apply(data_scope(e));
  std::vector<models::SysJob> list;
  auto read = e.Db().Find(q, list, e.Log());
  auto counted = read ? e.Db().Count(q, e.Log()) : sql::Result<int64_t>(std::unexpected(read.error()));
  // Finding no rows is an empty page.
  if (!counted && !counted.error().NotFound()) return std::unexpected(counted.error().message);
  count = counted.value_or(0);
  return platform::record::to_json(list);
}

SysJob::Result<> SysJob::Get(Api& e, GetReq& req) {
  dto::SysJobItem item;
  auto read = e.Db().First(scoped(e, req.GetId()), item, e.Log());
  // A missing row and one outside the caller's data scope look alike.
  if (!read)
    return read.error().NotFound() ? svc::Refused(std::string(svc::kNotFound)) : svc::Fault(read.error().message);
  return platform::record::to_json(item);
}

SysJob::Result<int64_t> SysJob::Insert(Api& e, InsertReq& req) {
  models::SysJob job;
  req.Generate(job);
  if (auto made = job.Insert(e.Db(), e.Log()); !made) return std::unexpected(made.error().message);
  return job.JobId;
}

SysJob::Result<int64_t> SysJob::Update(Api& e, UpdateReq& req) {
  models::SysJob job;
  req.Generate(job);
  auto n = e.Db().Updates(scoped(e, req.GetId()), job, e.Log());
  if (!n) return std::unexpected(n.error().message);
  // Matched rows, not changed ones: an unchanged resend still succeeds.
  if (*n == 0) return svc::Refused(std::string(svc::kNoUpdate));
  return job.JobId;
}

SysJob::Result<> SysJob::Delete(Api& e, DeleteReq& req) {
  service::SysJob s(e.Db(), e.Log());
  s.Cron = common::global::Runtime::Instance().GetCrontabKey(std::string(e.Context().Host()));
  auto n = s.DeleteJobs(scoped(e), req.GetId());
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return svc::Refused(std::string(svc::kNoDelete));
  return models::SysJob{}.GetId();
}

void SysJob::RemoveJobForService(platform::http::Context& c) {
  common::api::Serve(c, common::api::Bind<common::dto::GeneralDelDto>{common::api::kFromPath, kUnbound.Logged()},
                     kRemoveFailed, "", [](Api& e, common::dto::GeneralDelDto& req) -> Result<common::api::Reply> {
                       auto s = scheduled(e);
                       if (!s) return std::unexpected(s.error());
                       if (auto r = s->RemoveJob(req); !r) return svc::Fault(r.error());
                       return common::api::Reply{nullptr, s->Msg};
                     });
}

void SysJob::StartJobForService(platform::http::Context& c) {
  common::api::Serve(c,
                     common::api::Bind<common::dto::GeneralGetDto>{common::api::kFromPath,
                                                                   kUnbound.LoggedAsWarning("参数验证错误, error: %s")},
                     kStartFailed, "", [](Api& e, common::dto::GeneralGetDto& req) -> Result<> {
                       auto s = scheduled(e);
                       if (!s) return std::unexpected(s.error());
                       if (auto r = s->StartJob(req); !r) return svc::Fault(r.error());
                       return nullptr;
                     });
}

}  // namespace app::jobs::apis
