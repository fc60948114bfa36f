/*
 * Serves the metrics handler and a health probe without a token; the probe answers 200 with no
 * body, its header written at once.
 */
#include "app/other/router/router.h"
#include "platform/metrics/metrics.h"

namespace app::other::router {

using platform::http::Context;
using platform::http::Handler;

void registerMonitorRouter(RouterGroup& v1) {
  v1.GET("/metrics", Handler("metrics.Handler", platform::metrics::Handler));
  v1.GET("/health", Handler("Health", [](Context& c) {
           c.Status(200);
           c.WriteHeaderNow();
         }));
}

}  // namespace app::other::router
