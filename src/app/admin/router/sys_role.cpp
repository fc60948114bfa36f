#include "app/admin/apis/sys_role.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSysRoleRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysRole;
  using platform::http::Handler;
  auto g = v1.Group("/role", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<SysRole>(g);
  g.GET("/:id", Handler("SysRole.Get", SysRole::Get));
  g.POST("", Handler("SysRole.Insert", SysRole::Insert));
  g.PUT("/:id", Handler("SysRole.Update", SysRole::Update));
  g.DELETE("", Handler("SysRole.Delete", SysRole::Delete));

  // A role's status and data scope decide what its users see: changing
  // them needs the same right as any other role change, or a user could
  // widen the data scope of the own role.
  auto changes = v1.Group("", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  changes.PUT("/role-status", Handler("SysRole.Update2Status", SysRole::Update2Status));
  changes.PUT("/roledatascope", Handler("SysRole.Update2DataScope", SysRole::Update2DataScope));
}

}  // namespace app::admin::router
