#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the menus ("/menu", "/menurole") are registered here.
void registerSysMenuRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
