#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the daily business reports ("/business") are registered here.
void registerBusinessStatics(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
