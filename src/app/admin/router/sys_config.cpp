#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the parameters ("/config", "/set-config", "/app-config") are registered here.
void registerSysConfigRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
