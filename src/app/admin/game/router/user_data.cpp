/*
 * Mounts five routes under /sys-user-data: one GET and two PUTs on the player accounts, and two
 * GETs for the user series. The accounts object is built once, at mounting, while the series
 * record holds a factory that builds its service at each call.
 */
#include <memory>

#include "app/admin/game/apis/game_account.h"
#include "app/admin/game/apis/user_series.h"
#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The player accounts, their flags and the user series; the handler names
// are the ones the console's API records and operation log know.
void registerUserDataStatics(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::GameAccounts;
  using apis::UserSeries;
  // The mutex handed over is the state's own, because the writes of an account's link exclude each
  // other only if every writer takes the same one; a mutex made here would guard nothing against
  // the others.
  const auto accounts = std::make_shared<const GameAccounts>(GameAccounts{
      areas::GameAccounts(state.pools.dbPoolManager, state.pools.redisPoolManager, state.accountLinkChanges)});
  const auto series = std::make_shared<const UserSeries>(UserSeries{[&state] {
    // One call for both handles, so the series and its channel look-up share one outages record.
    const auto dbs = DatabasesOf(state);
    return areas::UserDataService(dbs.statics, areas::Channels(dbs.global));
  }});
  auto g = v1.Group("/sys-user-data", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listRegist", HandlerOf("SysUserData.ListRegist", accounts, &GameAccounts::ListRegist));
  g.PUT("/setUserRights", HandlerOf("SysUserData.SetUserRights", accounts, &GameAccounts::SetUserRights));
  g.PUT("/setUserRob", HandlerOf("SysUserData.SetUserRob", accounts, &GameAccounts::SetUserRob));
  g.GET("/listNewDau", HandlerOf("SysUserData.ListNewDau", series, &UserSeries::ListNewDau));
  g.GET("/listActiveDau", HandlerOf("SysUserData.ListActiveDau", series, &UserSeries::ListActiveDau));
}

}  // namespace app::admin::game::router
