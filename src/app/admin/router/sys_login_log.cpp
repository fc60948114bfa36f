/*
 * Mounts the login log under "/sys-login-log" with the shared CRUD routes, behind the token check
 * and the role check.
 */
#include "app/admin/apis/sys_login_log.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSysLoginLogRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto g = v1.Group("/sys-login-log", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<apis::SysLoginLog>(g);
}

}  // namespace app::admin::router
