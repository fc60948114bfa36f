/*
 * Handles roles and keeps the policy engine in step with them. A handler binds the request, builds
 * the caller and a role service from the same request context, runs the change, and only after
 * success tells the other instances. Insert and update also reload this instance's engine before
 * that; delete, status and data scope announce directly. Binding failures in get, delete and
 * status are answered by their own bind step, the later ones by the answer given to Serve.
 */
#include "app/admin/apis/sys_role.h"

#include "app/admin/service/caller.h"
#include "app/admin/service/sys_role.h"
#include "common/database/database.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/auth/permission.h"
#include "common/middleware/middleware.h"

namespace app::admin::apis {

namespace dto = service::dto;
namespace rec = platform::record;
using common::api::Reply;
using platform::http::Context;

namespace {

// Role services are to be built here, not directly: the locker and the unique guard are set after
// construction, and a service made elsewhere would lack the ones of this request.
service::SysRole roles(common::api::Api& e) {
  service::SysRole roles(e.Db(), e.Log());
  roles.SharedLocker = common::middleware::RequestLocker(e.Context());
  roles.Uniques = common::middleware::RequestUniqueGuard(e.Context());
  return roles;
}

// Shared ownership matters to callers that pass a raw pointer on: the engine stays alive at least
// as long as the returned handle.
std::shared_ptr<platform::policy::Engine> engine_of(common::api::Api& e) {
  return common::middleware::RequestPolicy(e.Context());
}

// After a change of a role: the other instances reload their policies.
void announce(common::api::Api& e) {
  common::database::AnnouncePolicyChange(engine_of(e), common::middleware::RequestAccess(e.Context()),
                                         e.Context().Log());
}

// After a change of rules (`done`): the engine reloads them all from its
// store, then the other instances do.
common::service::Result<> reloaded(common::api::Api& e, const common::service::Result<>& done) {
  // The order is change, reload, announce. A failed change skips both later steps; a failed reload
  // skips the announcement and turns the whole result into a failure, even though the service call
  // had succeeded.
  return done.and_then([&] { return common::middleware::LoadPolicy(e.Context()); }).transform([&](const auto&) {
    announce(e);
  });
}

}  // namespace

// The caller joins the role key and user id from the claims with the request's engine, so the
// service can judge the change by who asks for it.
service::Caller CallerOf(common::api::Api& e) {
  return service::Caller(e.Db(), e.Log(), common::middleware::GetRoleKey(e.Context()),
                         common::middleware::GetUserId(e.Context()), engine_of(e));
}

// Req bound from `from` after the console database is taken; a missing
// handle or a request that does not bind is answered by `refuse(e, req)`,
// the errors collected in `e`.
template <class Req, class Refuse>
std::optional<Req> bound(Api& e, std::span<const common::api::From> from, const Refuse& refuse) {
  Req req;
  // The request is handed to refuse in whatever state binding left it, which lets a refusal quote
  // the fields that were read.
  if (!e.OpenDb().Bind(req, from).HasErrors()) return req;
  refuse(e, req);
  return std::nullopt;
}

void SysRole::Get(Context& c) {
  auto bind = [](Api& e) {
    return bound<GetReq>(e, common::api::kFromPath, [](Api& e, const GetReq&) {
      Answer::Prefix(" ").Then(" ").Logged().Answer(e, e.ErrorText());
    });
  };
  // Code 422 belongs to failures of the lookup itself; a request that does not bind was already
  // answered above, without this code.
  common::api::Serve(c, bind, Answer::Fixed("查询失败").Code(422), "查询成功",
                     [](Api& e, GetReq& req) { return Stored::Get(e, req); });
}

void SysRole::Insert(Context& c) {
  common::api::Serve(
      c, common::api::kCreating<InsertReq>, Answer::Prefix("创建失败,"), "创建成功", [](Api& e, InsertReq& req) {
        // Only an empty status is filled in, and it has to happen before the service stores the
        // role.
        if (req.Status.empty()) req.Status = "2";
        auto caller = CallerOf(e);
        // The handle from engine_of is a temporary that lives to the end of this full expression,
        // so the raw pointer holds during Insert. RoleId is read last, after the reload.
        return reloaded(e, roles(e).Insert(req, engine_of(e).get(), caller)).transform([&] { return req.RoleId; });
      });
}

void SysRole::Update(Context& c) {
  constexpr common::api::Bind<UpdateReq> kBind{.from = common::api::kFromPathJson,
                                               .stamp = common::api::Stamp::kChanger};
  common::api::Serve(c, kBind, Answer::Prefix("更新失败,"), "更新成功", [](Api& e, UpdateReq& req) {
    auto caller = CallerOf(e);
    // As in Insert, the key is answered only when both the change and the policy reload succeeded.
    return reloaded(e, roles(e).Update(req, engine_of(e).get(), caller)).transform([&] { return req.RoleId; });
  });
}

void SysRole::Delete(Context& c) {
  // The answer names the ids as bound, whether the request bound or not.
  auto bind = [](Api& e) {
    return bound<dto::SysRoleDeleteReq>(e, common::api::kFromJson, [](Api& e, const dto::SysRoleDeleteReq& req) {
      // The text is built at run time because it contains the ids, so it cannot be a constant like
      // the other handlers' answers.
      const std::string prefix = "删除角色 " + common::dto::PlainText(req.Ids) + " 失败，\r\n失败信息 ";
      Answer::Prefix(prefix).Logged().Answer(e, e.ErrorText());
    });
  };
  common::api::Serve(c, bind, Answer::ErrorText(), "", [](Api& e, dto::SysRoleDeleteReq& req) -> Result<Reply> {
    auto caller = CallerOf(e);
    // Remove does not pass through reloaded: its success leads directly to the announcement,
    // without LoadPolicy.
    return roles(e).Remove(req, engine_of(e).get(), caller).transform([&] {
      announce(e);
      const std::string ids = common::dto::PlainText(req.Ids);
      // The message depends on the ids, so the Reply carries it and Serve is given an empty one.
      return Reply{rec::to_json(req.Ids), "删除角色角色 " + ids + " 状态成功！"};
    });
  });
}

void SysRole::Update2Status(Context& c) {
  // Being static, the constant can be used inside the bind lambda, which captures nothing.
  static constexpr Answer kFailed = Answer::Prefix("更新角色状态失败，失败原因：").Then(" ");
  auto bind = [](Api& e) {
    auto req = bound<dto::UpdateStatusReq>(e, common::api::kFromJsonPath, [](Api& e, const dto::UpdateStatusReq&) {
      kFailed.Logged().Answer(e, e.ErrorText());
    });
    // This bind step does its own stamping, and the test is needed because a refused request
    // leaves the optional empty.
    if (req) req->UpdateBy = common::middleware::GetUserId(e.Context());
    return req;
  };
  common::api::Serve(c, bind, kFailed, "", [](Api& e, dto::UpdateStatusReq& req) -> Result<Reply> {
    auto caller = CallerOf(e);
    return roles(e).UpdateStatus(req, caller).transform([&] {
      announce(e);
      // For role 3 the message reads "更新角色 3 状态成功！"; as in Delete, it travels in the Reply.
      return Reply{req.RoleId, "更新角色 " + std::to_string(req.RoleId) + " 状态成功！"};
    });
  });
}

void SysRole::Update2DataScope(Context& c) {
  constexpr Answer kFailed = Answer::Prefix("更新角色数据权限失败！错误详情：");
  common::api::Serve(c, common::api::Bind<dto::RoleDataScopeReq>{common::api::kFromJsonPath}, kFailed, "操作成功",
                     [](Api& e, auto& req) {
                       auto caller = CallerOf(e);
                       return roles(e).UpdateDataScope(req, caller).transform([&] {
                         // Announcing inside transform keeps a failed scope change from making the
                         // other instances reload for nothing.
                         announce(e);
                         return boost::json::value(nullptr);
                       });
                     });
}

}  // namespace app::admin::apis
