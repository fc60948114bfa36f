#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the posts ("/post") are registered here.
void registerSyPostRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
