#include "app/admin/router/router.h"

namespace app::admin::router {

// The routes of the game log queries ("/game-log") are registered here.
void registerGameLog(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::admin::router
