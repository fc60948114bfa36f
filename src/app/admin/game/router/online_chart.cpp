/*
 * Mounts two GET routes under /online that share one handler record, whose factory builds an
 * OnlineService from the statistics and global databases at each call.
 */
#include "app/admin/game/apis/online_chart.h"

#include <memory>

#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The game servers and the online chart (handlers of SysOnline).
void registerOnlineStatics(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::SysOnline;
  const auto online = std::make_shared<const SysOnline>(SysOnline{[&state] {
    // Both handles come from one DatabasesOf call so that they share one outages record; separate
    // StaticsOf and GlobalOf calls would leave each with its own.
    const auto dbs = DatabasesOf(state);
    return areas::OnlineService(dbs.statics, dbs.global);
  }});
  auto g = v1.Group("/online", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listServer", HandlerOf("SysOnline.ListServer", online, &SysOnline::ListServer));
  g.GET("/getOnlineCount", HandlerOf("SysOnline.GetOnlineCount", online, &SysOnline::GetOnlineCount));
}

}  // namespace app::admin::game::router
