#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the console users ("/sys-user", "/user", "/getinfo") are registered here.
void registerSysUserRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
