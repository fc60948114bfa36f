#include "app/jobs/router/router.h"

namespace app::jobs::router {

// The job API registers its routes here.
void registerSysJobRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::jobs::router
