#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the game server operations ("/game-server") are registered here.
void registerGameServer(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
