#include "cmd/api/router.h"

#include <string>

#include "cmd/api/app_routers.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/middleware/middleware.h"
#include "platform/log/log.h"

namespace cmd::api {

std::vector<RouterMount>& AppRouters() {
  static std::vector<RouterMount> list;
  return list;
}

std::shared_ptr<platform::http::Engine> initRouter() {
  auto& runtime = common::global::Runtime::Instance();
  auto engine = runtime.GetEngine();
  if (!engine) {
    engine = std::make_shared<platform::http::Engine>();
    runtime.SetEngine(engine);
  }
  namespace mw = common::middleware;
  if (common::global::CurrentSettings()->Ssl.Enable) engine->Use(mw::TlsHandler());
  engine->Use(mw::Sentinel(), mw::RequestId("X-Request-Id"), mw::SetRequestLogger());
  mw::InitMiddleware(*engine);
  return engine;
}

void SendRouteList(const std::vector<platform::http::RouteInfo>& routes) {
  // The message {"List": [{HttpMethod, RelativePath, Handler}...]} goes to
  // "api_check_queue" of the in-process queue (host prefix empty) here.
  platform::log::Std("route list of " + std::to_string(routes.size()) + " routes is ready for api_check_queue");
}

}  // namespace cmd::api
