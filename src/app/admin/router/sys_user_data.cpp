#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the player data and rights ("/sys-user-data") are registered here.
void registerUserDataStatics(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
