#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the roles ("/role", "/role-status", "/roledatascope") are registered here.
void registerSysRoleRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
