#include "app/other/router/router.h"

namespace app::other::router {

// The routes of the file upload are registered here.
void registerFileRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::other::router
