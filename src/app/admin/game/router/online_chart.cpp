#include "app/admin/game/apis/online_chart.h"

#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::SysOnline online(game::State& s) {
  const auto dbs = game::DatabasesOf(s);
  return {game::areas::OnlineService(dbs.statics, dbs.global)};
}
}  // namespace

// The game servers and the online chart (handlers of SysOnline).
void registerOnlineStatics(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysOnline;
  auto g = v1.Group("/online", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listServer", Handler("SysOnline.ListServer", [&state](Context& c) { online(state).ListServer(c); }));
  g.GET("/getOnlineCount",
        Handler("SysOnline.GetOnlineCount", [&state](Context& c) { online(state).GetOnlineCount(c); }));
}

}  // namespace app::admin::game::router
