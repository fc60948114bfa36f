#include "app/admin/apis/sys_config.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Handler;

void registerSysConfigRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto config = v1.Group("/config", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<apis::SysConfig>(config);

  auto by_key = v1.Group("/configKey", auth.MiddlewareFunc);
  by_key.GET("/:configKey",
             Handler("SysConfig.GetSysConfigByKEYForService", apis::SysConfig::GetSysConfigByKEYForService));

  // The front end reads its values before anyone has logged in.
  v1.Group("/app-config").GET("", Handler("SysConfig.Get2SysApp", apis::SysConfig::Get2SysApp));

  // Writing the set form rewrites any parameter: it takes the role check
  // like every other change of parameters.
  auto set = v1.Group("/set-config", auth.MiddlewareFunc);
  set.PUT("", common::middleware::AuthCheckRole(), Handler("SysConfig.Update2Set", apis::SysConfig::Update2Set));
  set.GET("", Handler("SysConfig.Get2Set", apis::SysConfig::Get2Set));
}

}  // namespace app::admin::router
