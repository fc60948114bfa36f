/*
 * Mounts the departments under "/dept" behind the role check, and the department tree outside it
 * for users who are merely logged in.
 */
#include "app/admin/apis/sys_dept.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSysDeptRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto r = v1.Group("/dept", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  using apis::SysDept;
  using platform::http::Handler;
  r.GET("", Handler("SysDept.GetPage", SysDept::GetPage));
  common::api::CrudRoutes<SysDept>(r);
  r.POST("", Handler("SysDept.Insert", SysDept::Insert));
  r.PUT("/:id", Handler("SysDept.Update", SysDept::Update));
  r.DELETE("", Handler("SysDept.Delete", SysDept::Delete));

  // The empty prefix puts the tree at "/deptTree", not below "/dept", and leaves out the role
  // check.
  auto tree = v1.Group("", auth.MiddlewareFunc);
  tree.GET("/deptTree", Handler("SysDept.Get2Tree", SysDept::Get2Tree));
}

}  // namespace app::admin::router
