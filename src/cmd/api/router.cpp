#include "cmd/api/router.h"

#include <boost/json.hpp>
#include <string>

#include "app/admin/router/router.h"
#include "app/jobs/router/router.h"
#include "app/other/router/router.h"
#include "cmd/api/app_routers.h"
#include "common/middleware/middleware.h"
#include "common/storage/storage.h"
#include "platform/log/log.h"

namespace cmd::api {

// Process-wide: the start hooks fill it before main, and `server` reads it
// once while it starts; nothing serving touches it.
std::vector<RouterMount>& AppRouters() {
  static std::vector<RouterMount> list;
  return list;
}

std::shared_ptr<platform::http::Engine> initRouter(Shared& shared) {
  auto& runtime = shared.runtime;
  auto engine = runtime.GetEngine();
  if (!engine) {
    // Mode "prod" lists no routes as they are registered.
    engine = std::make_shared<platform::http::Engine>(runtime.SettingsInForce()->Application.Mode == "prod"
                                                          ? platform::http::Mode::kRelease
                                                          : platform::http::Mode::kDebug);
    runtime.SetEngine(engine);
  }
  namespace mw = common::middleware;
  if (runtime.SettingsInForce()->Ssl.Enable) engine->Use(mw::TlsHandler(runtime));
  engine->Use(mw::Sentinel(shared.limiter), mw::RequestId(), mw::SetRequestLogger(runtime.Log()));
  mw::InitMiddleware(*engine, runtime);
  return engine;
}

void MountTrees(Shared& shared) {
  ::app::jobs::router::InitRouter(shared.jobs);
  ::app::other::router::InitRouter(shared.runtime);
  ::app::admin::router::InitRouter({.runtime = shared.runtime, .game = shared.game, .hub = shared.hub});
  for (const auto& mount : AppRouters()) mount(shared.runtime);
}

void SendRouteList(common::global::Runtime& runtime, const std::vector<platform::http::RouteInfo>& routes) {
  boost::json::array list;
  list.reserve(routes.size());
  for (const auto& r : routes)
    list.push_back(boost::json::object{{"HttpMethod", r.method}, {"RelativePath", r.path}, {"Handler", r.handler}});
  platform::queue::Message message;
  message.stream = std::string(common::storage::kApiCheckQueue);
  message.values["List"] = std::move(list);
  // Building the message cannot fail here (every value is already JSON),
  // so only the append has a failure to report.
  if (auto appended = common::storage::LogQueue(runtime, "")->Append(std::move(message)); !appended)
    platform::log::Std("Append message error, " + appended.error().text + " \n");
}

}  // namespace cmd::api
