/*
 * Mounts the operation log under "/sys-opera-log" with the shared CRUD routes, behind the token
 * check and the role check.
 */
#include "app/admin/apis/sys_opera_log.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSysOperaLogRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto g = v1.Group("/sys-opera-log", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<apis::SysOperaLog>(g);
}

}  // namespace app::admin::router
