#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the login log ("/sys-login-log") are registered here.
void registerSysLoginLogRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
