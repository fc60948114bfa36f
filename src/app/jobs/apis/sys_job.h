// The handlers of the job API: the stored jobs ("/sysjob", on the shared
// handler shell), and starting and removing them in the running scheduler
// of the request's host.
#pragma once

#include "app/jobs/jobs.h"
#include "app/jobs/models/sys_job.h"
#include "app/jobs/service/dto/sys_job.h"
#include "common/actions/permission.h"
#include "common/api/crud.h"

namespace app::jobs::apis {

// Answers when the request's host has no scheduler (none set up yet, or no
// console database under that host or "*").
inline constexpr std::string_view kNoScheduler = "当前主机没有运行中的任务调度器";

// The step, built at mount with the job state, that hands the state to the
// job routes' handlers of the request (under kJobStateKey).
inline constexpr std::string_view kJobStateKey = "jobState";
platform::http::Handler WithJobState(const State& state);

struct SysJob : common::api::Area {
  static constexpr unsigned kOwnSteps = common::api::kOwnOpen | common::api::kOwnBind | common::api::kOwnRoute |
                                        common::api::kOwnGetPage | common::api::kOwnGet | common::api::kOwnInsert |
                                        common::api::kOwnUpdate | common::api::kOwnDelete;
  using PageReq = dto::SysJobSearch;
  using GetReq = dto::SysJobById;
  using InsertReq = dto::SysJobControl;
  using UpdateReq = dto::SysJobControl;
  using DeleteReq = dto::SysJobById;

  static constexpr Answer kUnbound = Answer::Fixed("参数验证失败").Code(422);
  static constexpr common::api::Options kOptions{
      .keyed_update = false,
      .messages = {.page = Answer::Fixed("查询失败").LoggedUnderMsgId("Index error: %s"),
                   .get = Answer::Fixed("查看失败").LoggedUnderMsgId("View error: %s").RefusalsAs(404),
                   .insert = Answer::Fixed("创建失败").Logged("Create error: %s"),
                   .update = Answer::Fixed("更新失败").LoggedUnderMsgId("Update error: %s").RefusalsAs(403),
                   .remove = Answer::Fixed("删除失败").LoggedUnderMsgId("Delete error: %s").RefusalsAs(403)}};

  // A missing database is answered as such, not as a binding failure.
  static bool Open(Api& e) { return !e.AnswerIfFailed(); }

  // Each job request binds itself (see its Bind); one that does not is
  // answered with code 422.
  template <class Req>
  static bool Bind(Api& e, Req& req, std::span<const common::api::From>, common::api::CrudRoute route) {
    if (auto bound = req.Bind(e.Context()); !bound) e.AddError(bound.error());
    if (route == common::api::kInsert) return common::api::Bound(e, Answer::ErrorText().Code(422));
    return common::api::Bound(e,
                              route == common::api::kDelete ? kUnbound.LoggedUnderMsgId("Bind error: %s") : kUnbound);
  }

  // The routes' handler names; all but the create first load the caller's
  // data scope (a create is the caller's own row).
  static platform::http::HandlersChain Route(common::api::CrudRoute route, std::string name,
                                             platform::http::HandlerFunc fn);

  // The steps, each within the caller's data scope but the create's.
  // GET "/sysjob": a page of stored jobs.
  static Result<> GetPage(Api& e, PageReq& req, int64_t& count);
  // GET "/sysjob/:id": the row as a SysJobItem.
  static Result<> Get(Api& e, GetReq& req);
  // POST "/sysjob": answers the new key.
  static Result<int64_t> Insert(Api& e, InsertReq& req);
  // PUT "/sysjob": the body's non-zero fields into its row; answers its key.
  static Result<int64_t> Update(Api& e, UpdateReq& req);
  // DELETE "/sysjob": answers the key of an empty job record, 0; the rows'
  // entries leave the scheduler of the request's host.
  static Result<> Delete(Api& e, DeleteReq& req);

  // GET "/job/remove/:id": code 200 with the service's message (if any).
  static void RemoveJobForService(platform::http::Context& c);
  // GET "/job/start/:id": code 200 without message or data.
  static void StartJobForService(platform::http::Context& c);
};

}  // namespace app::jobs::apis
