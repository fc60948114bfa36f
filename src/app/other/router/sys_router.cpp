#include "app/other/router/router.h"

namespace app::other::router {

// The routes of the captcha route and the code generator are registered here.
void sysNoCheckRoleRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::other::router
