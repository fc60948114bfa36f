#include "app/admin/apis/sys_statics.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerGameServer(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysStatics;
  using common::api::Method;
  auto g = v1.Group("/game-server", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/getServerList", Method<&SysStatics::GetServerList>("SysStatics.GetServerList"));
  g.GET("/updateClientVersion", Method<&SysStatics::UpdateClientVersion>("SysStatics.UpdateClientVersion"));
  g.GET("/getServerListAllInfo", Method<&SysStatics::GetServerListAllInfo>("SysStatics.GetServerListAllInfo"));
  g.PUT("/updateServerStatus", Method<&SysStatics::UpdateServerStatus>("SysStatics.UpdateServerStatus"));
  g.PUT("/getRoleLog", Method<&SysStatics::GetRoleLog>("SysStatics.GetRoleLog"));
}

}  // namespace app::admin::router
