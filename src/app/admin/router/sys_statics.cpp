#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the DAU, retention and user-action statistics ("/sys-statics") are registered here.
void registerSysStatics(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
