#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the API registry ("/sys-api") are registered here.
void registerSysApiRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
