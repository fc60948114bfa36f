#include "app/admin/apis/sys_dept.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerSysDeptRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto r = v1.Group("/dept", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<apis::SysDept>(r);

  auto tree = v1.Group("", auth.MiddlewareFunc);
  tree.GET("/deptTree", platform::http::Handler("SysDept.Get2Tree", apis::SysDept::Get2Tree));
}

}  // namespace app::admin::router
