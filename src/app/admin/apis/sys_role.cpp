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
using platform::http::Context;

namespace {

service::SysRole roles(common::api::Api& e) {
  service::SysRole roles(e.Db(), e.Log());
  roles.SharedLocker = common::middleware::RequestLocker(e.Context());
  return roles;
}

std::shared_ptr<platform::policy::Engine> engine_of(common::api::Api& e) {
  return common::middleware::RequestPolicy(e.Context());
}

// After a change of a role: the other instances reload their policies.
void announce(common::api::Api& e) { common::database::AnnouncePolicyChange(engine_of(e), e.Context().Log()); }

// After a change of rules (`done`): the engine reloads them all from its
// store, then the other instances do.
common::service::Result<> reloaded(common::api::Api& e, common::service::Result<> done) {
  if (!done) return done;
  if (auto loaded = common::middleware::LoadPolicy(e.Context()); !loaded) return std::unexpected(loaded.error());
  announce(e);
  return {};
}

}  // namespace

service::Caller CallerOf(common::api::Api& e) {
  return service::Caller(e.Db(), e.Log(), common::middleware::GetRoleKey(e.Context()),
                         common::middleware::GetUserId(e.Context()), engine_of(e));
}

void SysRole::Get(Context& c) {
  auto bind = [](Api& e) -> std::optional<GetReq> {
    GetReq req;
    if (!common::api::Bound(e.OpenDb().Bind(req, common::api::kFromPath), Answer::Prefix(" ").Then(" ").Logged()))
      return std::nullopt;
    return req;
  };
  common::api::Serve(c, bind, Answer::Fixed("查询失败").Code(422), "查询成功",
                     [](Api& e, GetReq& req) { return Stored::Get(e, req); });
}

void SysRole::Insert(Context& c) {
  common::api::Serve(
      c, common::api::kCreating<InsertReq>, Answer::Prefix("创建失败,"), "创建成功", [](Api& e, InsertReq& req) {
        if (req.Status.empty()) req.Status = "2";
        auto caller = CallerOf(e);
        return common::api::Answered(reloaded(e, roles(e).Insert(req, engine_of(e).get(), caller)), req.RoleId);
      });
}

void SysRole::Update(Context& c) {
  constexpr common::api::Bind<UpdateReq> kBind{.from = common::api::kFromPathJson,
                                               .stamp = common::api::Stamp::kChanger};
  common::api::Serve(c, kBind, Answer::Prefix("更新失败,"), "更新成功", [](Api& e, UpdateReq& req) {
    auto caller = CallerOf(e);
    return common::api::Answered(reloaded(e, roles(e).Update(req, engine_of(e).get(), caller)), req.RoleId);
  });
}

// A request that does not bind is answered with its errors, logged.
void SysRole::Delete(Context& c) {
  Api e(c);
  dto::SysRoleDeleteReq req;
  e.Bind(req, common::api::kFromJson);
  const std::string ids = common::dto::PlainText(req.Ids);
  if (e.HasErrors())
    return Answer::Prefix("删除角色 " + ids + " 失败，\r\n失败信息 ").Logged().Answer(e, e.ErrorText());
  auto caller = CallerOf(e);
  if (auto r = roles(e).Remove(req, engine_of(e).get(), caller); !r) return e.Error(500, r.error().text);
  announce(e);
  e.OK(rec::to_json(req.Ids), "删除角色角色 " + ids + " 状态成功！");
}

void SysRole::Update2Status(Context& c) {
  Api e(c);
  dto::UpdateStatusReq req;
  constexpr Answer kFailed = Answer::Prefix("更新角色状态失败，失败原因：").Then(" ");
  if (e.Bind(req, common::api::kFromJsonPath).HasErrors()) return kFailed.Logged().Answer(e, e.ErrorText());
  req.UpdateBy = common::middleware::GetUserId(c);
  auto caller = CallerOf(e);
  if (auto r = roles(e).UpdateStatus(req, caller); !r) return kFailed.Answer(e, r.error());
  announce(e);
  e.OK(req.RoleId, "更新角色 " + std::to_string(req.RoleId) + " 状态成功！");
}

void SysRole::Update2DataScope(Context& c) {
  constexpr Answer kFailed = Answer::Prefix("更新角色数据权限失败！错误详情：");
  common::api::Serve(c, common::api::Bind<dto::RoleDataScopeReq>{common::api::kFromJsonPath}, kFailed, "操作成功",
                     [](Api& e, auto& req) {
                       auto caller = CallerOf(e);
                       auto done = roles(e).UpdateDataScope(req, caller);
                       if (done) announce(e);
                       return common::api::Answered(done, boost::json::value(nullptr));
                     });
}

}  // namespace app::admin::apis
