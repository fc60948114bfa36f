#include "app/admin/apis/sys_game_user.h"

#include "app/admin/router/router.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The player account look-up (handlers of SysGameUser). The look-up reads
// no console data, so the group takes no data-permission loader.
void registerSysGameUserRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysGameUser;
  using common::api::Method;
  auto g = v1.Group("/game", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  g.GET("/:userId", Method<&SysGameUser::Get>("SysGameUser.Get"));
}

}  // namespace app::admin::router
