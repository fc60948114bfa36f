#include "cmd/api/router.h"

#include <boost/json.hpp>
#include <string>

#include "cmd/api/app_routers.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/middleware/middleware.h"
#include "common/storage/storage.h"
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
  engine->Use(mw::Sentinel(), mw::RequestId(), mw::SetRequestLogger());
  mw::InitMiddleware(*engine);
  return engine;
}

void SendRouteList(const std::vector<platform::http::RouteInfo>& routes) {
  boost::json::array list;
  list.reserve(routes.size());
  for (const auto& r : routes)
    list.push_back(boost::json::object{{"HttpMethod", r.method}, {"RelativePath", r.path}, {"Handler", r.handler}});
  platform::queue::Message message;
  message.stream = std::string(common::storage::kApiCheckQueue);
  message.values["List"] = std::move(list);
  // Building the message cannot fail here (every value is already JSON),
  // so only the append has a failure to report.
  if (auto appended = common::storage::LogQueue("")->Append(std::move(message)); !appended)
    platform::log::Std("Append message error, " + appended.error() + " \n");
}

}  // namespace cmd::api
