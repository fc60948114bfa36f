#include "app/other/router/router.h"

namespace app::other::router {

// The routes of the metrics and health endpoints are registered here.
void registerMonitorRouter(RouterGroup&) {}

}  // namespace app::other::router
