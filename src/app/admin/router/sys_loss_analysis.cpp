#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the loss tables ("/sys-loss-analysis") are registered here.
void registerLossAnalysis(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
