#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the departments ("/dept", "/deptTree") are registered here.
void registerSysDeptRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
