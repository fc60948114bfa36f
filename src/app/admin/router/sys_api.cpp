/*
 * Mounts the API records under "/sys-api": the shared CRUD routes and an update with a handler of
 * its own.
 */
#include "app/admin/apis/sys_api.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSysApiRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  // Token and role check only; no data-permission loader is attached.
  auto g = v1.Group("/sys-api", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<apis::SysApi>(g);
  g.PUT("/:id", platform::http::Handler("SysApi.Update", apis::SysApi::Update));
}

}  // namespace app::admin::router
