#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the operation log ("/sys-opera-log") are registered here.
void registerSysOperaLogRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
