/*
 * Mounts the channel list as one GET route behind the token, role and data-permission middleware.
 */
#include "app/admin/game/apis/channels.h"

#include <memory>

#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The channel list (handlers of SysChannel).
void registerSysChannel(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::SysChannel;
  // Channels serves here as the whole service and needs the global database alone; state is
  // captured by reference and must live as long as the route.
  const auto channels =
      std::make_shared<const SysChannel>(SysChannel{[&state] { return areas::Channels(GlobalOf(state)); }});
  auto g = v1.Group("/channel", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listAllChannel", HandlerOf("SysChannel.ListAllChannel", channels, &SysChannel::ListAllChannel));
}

}  // namespace app::admin::game::router
