#include "app/admin/apis/sys_dept.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Handler;

void registerSysDeptRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  using api = apis::SysDept;
  auto r = v1.Group("/dept", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  r.GET("", Handler("SysDept.GetPage", api::GetPage));
  r.GET("/:id", Handler("SysDept.Get", api::Get));
  r.POST("", Handler("SysDept.Insert", api::Insert));
  r.PUT("/:id", Handler("SysDept.Update", api::Update));
  r.DELETE("", Handler("SysDept.Delete", api::Delete));

  auto tree = v1.Group("", auth.MiddlewareFunc);
  tree.GET("/deptTree", Handler("SysDept.Get2Tree", api::Get2Tree));
}

}  // namespace app::admin::router
