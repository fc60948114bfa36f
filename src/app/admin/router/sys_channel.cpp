#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the channel list ("/channel") are registered here.
void registerSysChannel(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
