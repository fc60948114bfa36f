/*
 * Mounts the channel list under "/channel", with a SysChannel record built anew from the game
 * state for each request.
 */
#include "app/admin/apis/sys_channel.h"

#include "app/admin/router/game_handlers.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

namespace {
// The record works directly on the channel DAO, with no service between them, and needs only the
// global database.
apis::SysChannel channels(game::State& s) { return {game::dao::channelDao(game::GlobalOf(s))}; }
}  // namespace

// The channel list (handlers of SysChannel).
void registerSysChannel(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysChannel;
  auto g = v1.Group("/channel", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listAllChannel", GameMethod<&SysChannel::ListAllChannel>("SysChannel.ListAllChannel", state, channels));
}

}  // namespace app::admin::router
