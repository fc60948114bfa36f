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

struct SysRole : common::api::StoredArea<SysRole, models::SysRole, service::SysRole> {
  // GET "/role": a page of roles, each with its menus; GET "/role/:id": one
  // role with its menu ids.
  using PageReq = service::dto::SysRoleGetPageReq;
  using InsertReq = service::dto::SysRoleInsertReq;
  using UpdateReq = service::dto::SysRoleUpdateReq;
  static constexpr common::api::Options kOptions{.name = "SysRole", .routes = common::api::kGetPage};

  // GET "/role/:id"; a request that does not bind (or comes without a
  // database) is answered " <errors> ", code 500, logged.
  static void Get(platform::http::Context& c);
  // POST "/role": answers the request's roleId (0 unless it gave one).
  static void Insert(platform::http::Context& c);
  // PUT "/role/:id": a body "roleId" wins over the path.
  static void Update(platform::http::Context& c);
  // DELETE "/role": answers the ids.
  static void Delete(platform::http::Context& c);
  // PUT "/role-status": answers the role id.
  static void Update2Status(platform::http::Context& c);
  // PUT "/roledatascope": answers null.
  static void Update2DataScope(platform::http::Context& c);
};

}  // namespace app::admin::apis
