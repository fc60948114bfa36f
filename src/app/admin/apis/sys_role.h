// The roles area's handlers ("/role", "/role-status", "/roledatascope").
#pragma once

#include "app/admin/service/caller.h"
#include "app/admin/service/dto/sys_role.h"
#include "app/admin/service/sys_role.h"
#include "common/api/crud.h"

namespace app::admin::apis {

// Who asks, by the request's login claims, for the changes of users and
// roles to decide what it may do.
service::Caller CallerOf(common::api::Api& e);

struct SysRole : common::api::StoredArea<SysRole, models::SysRole> {
  static constexpr unsigned kOwnSteps =
      common::api::kOwnBind | common::api::kOwnService | common::api::kOwnInsert | common::api::kOwnUpdate;
  // GET "/role": a page of roles, each with its menus; GET "/role/:id": one
  // role with its menu ids.
  using Service = service::SysRole;
  using PageReq = service::dto::SysRoleGetPageReq;
  using InsertReq = service::dto::SysRoleInsertReq;
  using UpdateReq = service::dto::SysRoleUpdateReq;
  static constexpr common::api::Options kOptions{.name = "SysRole",
                                                 .routes = common::api::kAllRoutes & ~common::api::kDelete,
                                                 .update_from = common::api::kFromPathJson,
                                                 .messages = {.get = Answer::Fixed("查询失败").Code(422),
                                                              .insert = Answer::Prefix("创建失败,"),
                                                              .update = Answer::Prefix("更新失败,")}};

  // A get that does not bind is answered " <errors> ", logged.
  template <class Req>
  static bool Bind(Api& e, Req& req, std::span<const common::api::From> from, common::api::CrudRoute route) {
    e.Bind(req, from);
    if (route == common::api::kGet) return common::api::Bound(e, Answer::Prefix(" ").Then(" ").Logged());
    return !e.AnswerIfFailed();
  }

  // POST "/role": answers the request's roleId (0 unless it gave one).
  static Result<int64_t> Insert(Api& e, InsertReq& req);
  // PUT "/role/:id": a body "roleId" wins over the path.
  static Result<int64_t> Update(Api& e, UpdateReq& req);
  // DELETE "/role": answers the ids.
  static void Delete(platform::http::Context& c);
  // PUT "/role-status": answers the role id.
  static void Update2Status(platform::http::Context& c);
  // PUT "/roledatascope": answers null.
  static void Update2DataScope(platform::http::Context& c);
};

}  // namespace app::admin::apis
