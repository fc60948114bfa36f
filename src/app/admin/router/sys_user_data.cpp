#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The player accounts, their flags and the user series (handlers of
// SysUserData).
void registerUserDataStatics(RouterGroup& v1, const JwtMiddleware& auth) {
  [[maybe_unused]] auto g = v1.Group("/sys-user-data", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                                     common::actions::PermissionAction());
}

}  // namespace app::admin::router
