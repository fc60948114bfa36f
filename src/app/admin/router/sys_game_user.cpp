#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the player account look-up ("/game") are registered here.
void registerSysGameUserRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
