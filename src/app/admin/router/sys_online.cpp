#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the online counts ("/online") are registered here.
void registerOnlineStatics(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
