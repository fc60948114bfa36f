#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the dictionaries ("/dict/data", "/dict/type") are registered here.
void registerDictRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
