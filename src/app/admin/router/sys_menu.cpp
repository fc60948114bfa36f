#include "app/admin/apis/sys_menu.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Handler;

void registerSysMenuRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  using api = apis::SysMenu;
  auto r = v1.Group("/menu", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  r.GET("", Handler("SysMenu.GetPage", api::GetPage));
  r.GET("/:id", Handler("SysMenu.Get", api::Get));
  r.POST("", Handler("SysMenu.Insert", api::Insert));
  r.PUT("/:id", Handler("SysMenu.Update", api::Update));
  r.DELETE("", Handler("SysMenu.Delete", api::Delete));

  // Every console user draws the navigation of the own role.
  auto own = v1.Group("", auth.MiddlewareFunc);
  own.GET("/menurole", Handler("SysMenu.GetMenuRole", api::GetMenuRole));
}

}  // namespace app::admin::router
