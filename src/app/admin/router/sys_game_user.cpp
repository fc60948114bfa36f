#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The player account look-up (handlers of SysGameUser). The look-up reads
// no console data, so the group takes no data-permission loader.
void registerSysGameUserRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  [[maybe_unused]] auto g = v1.Group("/game", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
}

}  // namespace app::admin::router
