/*
 * Turns HTTP requests on stored jobs, and on their entries in a running scheduler, into calls of
 * the job service. Each handler hands Serve a binder, a failure answer and a step; the step runs
 * on the bound request, and its Result becomes the reply. The step builds a fresh service from the
 * request's database, log and host scheduler. That scheduler is found through the job state, so
 * WithJobState has to run before the handlers, and PermissionAction before those that call
 * data_scope.
 */
#include "app/jobs/apis/sys_job.h"

#include <optional>
#include <string>

#include "app/jobs/service/sys_job.h"
#include "common/dto/requests.h"

namespace app::jobs::apis {

namespace {

using common::api::Api;
using common::api::From;
namespace sql = platform::sql;
namespace svc = common::service;
using common::api::Reply;
using common::api::Result;
using Answer = common::api::FailureAnswer;

constexpr Answer kUnbound = Answer::Fixed("参数验证失败").Code(422);

// The caller's data scope on the job table.
sql::Scope data_scope(Api& e) {
  return common::actions::Permission(models::SysJob{}.TableName(),
                                     common::actions::GetPermissionFromContext(e.Context()));
}

// The job state the route was mounted with (none outside the job routes).
const State* jobs_of(Api& e) {
  // Get yields a pointer to the stored value, which is itself a pointer, hence the two levels; it
  // is null when WithJobState did not run for this request.
  const auto* state = e.Context().Get<const State*>(kJobStateKey);
  return state ? *state : nullptr;
}

// The scheduler of the request's host in the job state's registry.
std::shared_ptr<platform::cron::Scheduler> cron_of(Api& e) {
  const State* state = jobs_of(e);
  return state && state->runtime ? state->runtime->GetCrontabKey(std::string(e.Context().Host())) : nullptr;
}

// The service with the scheduler of the request's host (if any).
service::SysJob service_of(Api& e) {
  service::SysJob s(e.Db(), e.Log());
  // Stays null when the host has no scheduler: the stored-job handlers go on with the service
  // regardless, and only scheduled() turns this into a refusal.
  s.Cron = cron_of(e);
  s.Jobs = jobs_of(e);
  return s;
}

// The same; a host without a scheduler is refused (kNoScheduler, the host
// logged here) and nothing is touched.
Result<service::SysJob> scheduled(Api& e) {
  service::SysJob s = service_of(e);
  // Checked before the service is handed out, so the and_then steps of the start and remove
  // handlers always hold one with a scheduler.
  if (!s.Cron) {
    e.Log().Error("no job scheduler for host " + std::string(e.Context().Host()));
    return svc::Refused(std::string(kNoScheduler));
  }
  return s;
}

// The scheduler routes take their id from the path alone; a body is neither
// needed nor read. A refusal (no scheduler) is answered with code 500 too.
constexpr common::api::FailureAnswer kRemoveFailed =
    common::api::FailureAnswer::ErrorText().Logged("RemoveJob error, %s").RefusalsAs(500);
constexpr common::api::FailureAnswer kStartFailed =
    common::api::FailureAnswer::ErrorText().Logged("GetCrontabKey error, %s").RefusalsAs(500);

// A job request binds itself; one that does not is answered as `unbound`
// says, after a missing database is answered as such.
template <class Req>
struct Bound {
  common::api::FailureAnswer unbound = kUnbound;
  std::optional<Req> operator()(Api& e) const {
    // The database comes first: without it the request is answered at this point and never bound.
    if (e.OpenDb().AnswerIfFailed()) return std::nullopt;
    Req req;
    // A bind failure is only collected on e; the check below answers it as `unbound` says. That
    // check is written with its namespace because plain Bound names this struct here.
    if (auto bound = req.Bind(e.Context()); !bound) e.AddError(bound.error().text);
    if (!common::api::Bound(e, unbound)) return std::nullopt;
    return req;
  }
};

}  // namespace

platform::http::Handler WithJobState(const State& state) {
  // Captures the state by reference and stores its address, so the state must outlive the mounted
  // routes. The stored type is const State*, the same one that jobs_of asks for.
  return platform::http::Handler("WithJobState",
                                 [&state](platform::http::Context& c) { c.Set(std::string(kJobStateKey), &state); });
}

void SysJob::GetPage(platform::http::Context& c) {
  constexpr Answer kFailed = Answer::Fixed("查询失败").LoggedUnderMsgId("Index error: %s");
  common::api::Serve(c, Bound<dto::SysJobSearch>{}, kFailed, "", [](Api& e, dto::SysJobSearch& req) {
    return service_of(e).GetPage(req, data_scope(e)).transform([&](const svc::Page<models::SysJob>& page) {
      common::dto::Pagination& paging = req.Pagination;
      return Reply::Page(platform::record::to_json(page.list), page.count, paging.GetPageIndex(), paging.GetPageSize());
    });
  });
}

void SysJob::Get(platform::http::Context& c) {
  constexpr Answer kFailed = Answer::Fixed("查看失败").LoggedUnderMsgId("View error: %s").RefusalsAs(404);
  common::api::Serve(c, Bound<dto::SysJobById>{}, kFailed, "查询成功", [](Api& e, dto::SysJobById& req) {
    return service_of(e).Get(req.GetId(), data_scope(e)).transform(common::api::ToJson);
  });
}

void SysJob::Insert(platform::http::Context& c) {
  constexpr Answer kFailed = Answer::Fixed("创建失败").Logged("Create error: %s");
  // A create answers a bind failure with the error's own text, where the other stored-job routes
  // give the fixed text of kUnbound.
  common::api::Serve(c, Bound<dto::SysJobControl>{Answer::ErrorText().Code(422)}, kFailed, "创建成功",
                     [](Api& e, dto::SysJobControl& req) {
                       // Set after the bind, so the calling user replaces whatever the request
                       // held here.
                       req.CreateBy = common::middleware::GetUserId(e.Context());
                       return service_of(e).Insert(req);
                     });
}

void SysJob::Update(platform::http::Context& c) {
  constexpr Answer kFailed = Answer::Fixed("更新失败").LoggedUnderMsgId("Update error: %s").RefusalsAs(403);
  common::api::Serve(c, Bound<dto::SysJobControl>{}, kFailed, "更新成功", [](Api& e, dto::SysJobControl& req) {
    req.UpdateBy = common::middleware::GetUserId(e.Context());
    return service_of(e).Update(req, data_scope(e));
  });
}

void SysJob::Delete(platform::http::Context& c) {
  constexpr Answer kFailed = Answer::Fixed("删除失败").LoggedUnderMsgId("Delete error: %s").RefusalsAs(403);
  common::api::Serve(
      c, Bound<dto::SysJobById>{kUnbound.LoggedUnderMsgId("Bind error: %s")}, kFailed, "删除成功",
      [](Api& e, dto::SysJobById& req) {
        // The return type is spelled out because the two exits differ: a refusal and a plain key.
        // A count of 0 becomes a refusal, which kFailed answers with 403; with n = 2 the answer is
        // still the key of a fresh record, 0, not the count.
        return service_of(e).DeleteJobs(req.GetId(), data_scope(e)).and_then([](int64_t n) -> Result<int64_t> {
          if (n == 0) return svc::Refused(std::string(svc::kNoDelete));
          return models::SysJob{}.GetId();
        });
      });
}

void StoredJobRoutes(platform::http::RouterGroup& r) {
  using platform::http::Handler;
  // PermissionAction stands ahead of the handler because data_scope reads the permission from the
  // request's context; the create calls no data_scope and goes without it.
  r.GET("", common::actions::PermissionAction(), Handler("IndexAction", SysJob::GetPage));
  r.GET("/:id", common::actions::PermissionAction(), Handler("ViewAction", SysJob::Get));
  r.POST("", Handler("CreateAction", SysJob::Insert));
  r.PUT("", common::actions::PermissionAction(), Handler("UpdateAction", SysJob::Update));
  r.DELETE("", common::actions::PermissionAction(), Handler("DeleteAction", SysJob::Delete));
}

void SysJob::RemoveJobForService(platform::http::Context& c) {
  common::api::Serve(c, common::api::Bind<common::dto::GeneralDelDto>{common::api::kFromPath, kUnbound.Logged()},
                     kRemoveFailed, "", [](Api& e, common::dto::GeneralDelDto& req) {
                       return scheduled(e).and_then([&](service::SysJob s) {
                         // Msg is read inside transform, so only after RemoveJob has succeeded; it
                         // goes out as the reply's message, with null data.
                         return s.RemoveJob(req).transform([&] { return Reply{nullptr, s.Msg}; });
                       });
                     });
}

void SysJob::StartJobForService(platform::http::Context& c) {
  common::api::Serve(c,
                     common::api::Bind<common::dto::GeneralGetDto>{common::api::kFromPath,
                                                                   kUnbound.LoggedAsWarning("参数验证错误, error: %s")},
                     kStartFailed, "", [](Api& e, common::dto::GeneralGetDto& req) {
                       return scheduled(e).and_then([&](service::SysJob s) {
                         return s.StartJob(req).transform([] { return boost::json::value(nullptr); });
                       });
                     });
}

}  // namespace app::jobs::apis
