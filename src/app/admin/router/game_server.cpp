#include "app/admin/apis/sys_statics.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerGameServer(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysStatics;
  auto g = v1.Group("/game-server", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.PUT("/getRoleLog", platform::http::Handler("SysStatics.GetRoleLog",
                                               [](platform::http::Context& c) { SysStatics{}.GetRoleLog(c); }));
}

}  // namespace app::admin::router
