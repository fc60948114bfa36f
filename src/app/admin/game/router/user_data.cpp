#include "app/admin/game/apis/game_account.h"
#include "app/admin/game/apis/user_series.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::GameAccounts accounts(game::State& s) {
  return {game::areas::GameAccounts(s.pools.dbPoolManager, s.pools.redisPoolManager)};
}
apis::UserSeries user_series(game::State& s) {
  const auto dbs = game::DatabasesOf(s);
  return {game::areas::UserDataService(dbs.statics, game::areas::Channels(dbs.global))};
}
}  // namespace

// The player accounts, their flags and the user series; the handler names
// are the ones the console's API records and operation log know.
void registerUserDataStatics(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using namespace apis;
  auto g = v1.Group("/sys-user-data", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listRegist", Handler("SysUserData.ListRegist", [&state](Context& c) { accounts(state).ListRegist(c); }));
  g.PUT("/setUserRights",
        Handler("SysUserData.SetUserRights", [&state](Context& c) { accounts(state).SetUserRights(c); }));
  g.PUT("/setUserRob", Handler("SysUserData.SetUserRob", [&state](Context& c) { accounts(state).SetUserRob(c); }));
  g.GET("/listNewDau", Handler("SysUserData.ListNewDau", [&state](Context& c) { user_series(state).ListNewDau(c); }));
  g.GET("/listActiveDau",
        Handler("SysUserData.ListActiveDau", [&state](Context& c) { user_series(state).ListActiveDau(c); }));
}

}  // namespace app::admin::game::router
