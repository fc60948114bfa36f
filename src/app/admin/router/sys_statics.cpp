#include "app/admin/apis/sys_statics.h"

#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The DAU, retention and user-action statistics (handlers of SysStatics).
void registerSysStatics(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysStatics;
  using common::api::Method;
  auto g = v1.Group("/sys-statics", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/dau", Method<&SysStatics::GetDau>("SysStatics.GetDau"));
  g.GET("/rention", Method<&SysStatics::GetRention>("SysStatics.GetRention"));
  g.GET("/listUserAction", Method<&SysStatics::GetUserAction>("SysStatics.GetUserAction"));
  g.GET("/listUserActionStatics", Method<&SysStatics::GetUserActionStatics>("SysStatics.GetUserActionStatics"));
}

}  // namespace app::admin::router
