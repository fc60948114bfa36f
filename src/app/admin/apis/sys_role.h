// The roles area's handlers ("/role", "/role-status", "/roledatascope").
#pragma once

#include "platform/http/context.h"

namespace app::admin::apis {

struct SysRole {
  // GET "/role": a page of roles, each with its menus.
  static void GetPage(platform::http::Context& c);
  // GET "/role/:id": one role with its menu ids.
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
