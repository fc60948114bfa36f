#include "app/other/router/router.h"

namespace app::other::router {

// The routes of the generator's table records are registered here.
void registerSysTableRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::other::router
