/*
 * Mounts the posts under "/post" with the shared CRUD routes, behind the token check and the role
 * check.
 */
#include "app/admin/apis/sys_post.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSyPostRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto g = v1.Group("/post", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<apis::SysPost>(g);
}

}  // namespace app::admin::router
