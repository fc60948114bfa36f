#include "app/admin/apis/sys_online.h"

#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The game servers and the online chart (handlers of SysOnline).
void registerOnlineStatics(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysOnline;
  using common::api::Method;
  auto g = v1.Group("/online", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listServer", Method<&SysOnline::ListServer>("SysOnline.ListServer"));
  g.GET("/getOnlineCount", Method<&SysOnline::GetOnlineCount>("SysOnline.GetOnlineCount"));
}

}  // namespace app::admin::router
