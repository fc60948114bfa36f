#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the action analysis ("/sys-action-analysis") are registered here.
void registerActionAnalysis(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
