/*
 * Mounts menu upkeep under "/menu" behind the role check, and the navigation query "/menurole"
 * with the token check alone.
 */
#include "app/admin/apis/sys_menu.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSysMenuRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto r = v1.Group("/menu", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  using apis::SysMenu;
  using platform::http::Handler;
  r.GET("", Handler("SysMenu.GetPage", SysMenu::GetPage));
  r.GET("/:id", Handler("SysMenu.Get", SysMenu::Get));
  r.POST("", Handler("SysMenu.Insert", SysMenu::Insert));
  r.PUT("/:id", Handler("SysMenu.Update", SysMenu::Update));
  common::api::CrudRoutes<SysMenu>(r);

  // Every console user draws the navigation of the own role.
  auto own = v1.Group("", auth.MiddlewareFunc);
  // Moving this into the group above would put it behind the role check, and a role without that
  // right would lose its navigation.
  own.GET("/menurole", Handler("SysMenu.GetMenuRole", SysMenu::GetMenuRole));
}

}  // namespace app::admin::router
