#include <memory>

#include "app/other/apis/server_monitor.h"
#include "app/other/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::other::router {

using platform::http::Context;
using platform::http::Handler;

void registerSysServerMonitorRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  // Made here, at start, so the processor busy figure has a first sample to
  // measure the first report against.
  auto api = std::make_shared<apis::ServerMonitor>();
  auto r = v1.Group("/server-monitor", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  r.GET("", Handler("ServerMonitor.ServerInfo", [api](Context& c) { api->ServerInfo(c); }));
}

}  // namespace app::other::router
