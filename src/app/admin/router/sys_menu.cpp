#include "app/admin/apis/sys_menu.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSysMenuRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto r = v1.Group("/menu", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<apis::SysMenu>(r);

  // Every console user draws the navigation of the own role.
  auto own = v1.Group("", auth.MiddlewareFunc);
  own.GET("/menurole", platform::http::Handler("SysMenu.GetMenuRole", apis::SysMenu::GetMenuRole));
}

}  // namespace app::admin::router
