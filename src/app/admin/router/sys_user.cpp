/*
 * Registers the console-user routes in three groups that differ in prefix and in guards. The first
 * two take the token, role and data-permission middlewares; the last takes the token check alone.
 * List and single reads go through the shared handler templates, while writes and account actions
 * call the area's own functions.
 */
#include "app/admin/apis/sys_user.h"

#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Handler;

void registerSysUserRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  using api = apis::SysUser;
  auto users = v1.Group("/sys-user", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                        common::actions::PermissionAction());
  // The list binds the query alone.
  users.GET("", Handler("SysUser.GetPage", common::api::Handlers<api>::GetPage<common::api::kFromQuery>));
  users.GET("/:id", Handler("SysUser.Get", common::api::Handlers<api>::Get));
  // Insert, update and delete share the bare group path and differ only by HTTP method, so no key
  // appears in their paths.
  users.POST("", Handler("SysUser.Insert", api::Insert));
  users.PUT("", Handler("SysUser.Update", api::Update));
  users.DELETE("", Handler("SysUser.Delete", api::Delete));

  // A separate prefix needs its own group, so the guards are repeated here; a guard added to one
  // group does not reach the other.
  auto user =
      v1.Group("/user", auth.MiddlewareFunc, common::middleware::AuthCheckRole(), common::actions::PermissionAction());
  user.GET("/profile", Handler("SysUser.GetProfile", api::GetProfile));
  user.POST("/avatar", Handler("SysUser.InsetAvatar", api::InsetAvatar));
  user.PUT("/pwd/set", Handler("SysUser.UpdatePwd", api::UpdatePwd));
  user.PUT("/pwd/reset", Handler("SysUser.ResetPwd", api::ResetPwd));
  user.PUT("/status", Handler("SysUser.UpdateStatus", api::UpdateStatus));

  // The shell asks right after login, before any policy is known: the
  // token alone lets it through.
  auto own = v1.Group("", auth.MiddlewareFunc);
  own.GET("/getinfo", Handler("SysUser.GetInfo", api::GetInfo));
}

}  // namespace app::admin::router
