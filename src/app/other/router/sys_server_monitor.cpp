#include "app/other/router/router.h"

namespace app::other::router {

// The routes of the server monitor are registered here.
void registerSysServerMonitorRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::other::router
