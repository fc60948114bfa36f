/*
 * Mounts the server list and the online count under "/online". Both run on a SysOnline record that
 * online() builds from the game state for each request.
 */
#include "app/admin/apis/sys_online.h"

#include "app/admin/router/game_handlers.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

namespace {
apis::SysOnline online(game::State& s) {
  // The online figures come from the statics database and the server list from the global one,
  // both out of a single lookup.
  const auto dbs = game::DatabasesOf(s);
  return {game::areas::OnlineService(dbs.statics), game::dao::serverDao(dbs.global)};
}
}  // namespace

// The game servers and the online chart (handlers of SysOnline).
void registerOnlineStatics(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysOnline;
  auto g = v1.Group("/online", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listServer", GameMethod<&SysOnline::ListServer>("SysOnline.ListServer", state, online));
  g.GET("/getOnlineCount", GameMethod<&SysOnline::GetOnlineCount>("SysOnline.GetOnlineCount", state, online));
}

}  // namespace app::admin::router
