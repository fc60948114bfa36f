#include "app/admin/game/apis/channels.h"

#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::SysChannel channels(game::State& s) { return {game::areas::Channels(game::GlobalOf(s))}; }
}  // namespace

// The channel list (handlers of SysChannel).
void registerSysChannel(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysChannel;
  auto g = v1.Group("/channel", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listAllChannel",
        Handler("SysChannel.ListAllChannel", [&state](Context& c) { channels(state).ListAllChannel(c); }));
}

}  // namespace app::admin::game::router
