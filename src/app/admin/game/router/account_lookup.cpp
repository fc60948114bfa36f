#include "app/admin/game/apis/account_lookup.h"

#include <memory>

#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The player account look-up (handlers of SysGameUser). The look-up reads
// no console data, so the group takes no data-permission loader.
void registerSysGameUserRouter(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::SysGameUser;
  const auto accounts = std::make_shared<const SysGameUser>(SysGameUser{
      [&state] { return areas::AccountService(GlobalOf(state), state.GameConf.GsDbs, state.serverClient); }});
  auto g = v1.Group("/game", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  g.GET("/:userId", HandlerOf("SysGameUser.Get", accounts, &SysGameUser::Get));
}

}  // namespace app::admin::game::router
