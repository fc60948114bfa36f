#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The game log queries and the daily dashboard (handlers of RoiStatistics).
void registerGameLog(RouterGroup& v1, const JwtMiddleware& auth) {
  [[maybe_unused]] auto g = v1.Group("/game-log", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                                     common::actions::PermissionAction());
}

}  // namespace app::admin::router
