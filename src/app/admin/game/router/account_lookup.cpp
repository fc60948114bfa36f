#include "app/admin/game/apis/account_lookup.h"

#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::SysGameUser accounts(game::State& s) {
  return {game::areas::AccountService(game::GlobalOf(s), s.GameConf.GsDbs, s.serverClient)};
}
}  // namespace

// The player account look-up (handlers of SysGameUser). The look-up reads
// no console data, so the group takes no data-permission loader.
void registerSysGameUserRouter(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysGameUser;
  auto g = v1.Group("/game", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  g.GET("/:userId", Handler("SysGameUser.Get", [&state](Context& c) { accounts(state).Get(c); }));
}

}  // namespace app::admin::game::router
