/*
 * Registers routes served by two API objects, each made by a small factory from the game state. A
 * route names a member function and a factory, and the GameMethod template ties them to the state
 * passed in at registration. Account routes work through the pool managers, series routes through
 * single databases.
 */
#include "app/admin/apis/game_account.h"
#include "app/admin/apis/user_series.h"
#include "app/admin/router/game_handlers.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

namespace {
apis::GameAccounts accounts(game::State& s) {
  return {game::areas::GameAccounts(s.pools.dbPoolManager, s.pools.redisPoolManager)};
}
apis::UserSeries user_series(game::State& s) {
  // Two databases of the same state are used: the user series reads from statics, while the
  // channel DAO handed along with it reads from global.
  const auto dbs = game::DatabasesOf(s);
  return {game::areas::UserDataService(dbs.statics), game::dao::channelDao(dbs.global)};
}
}  // namespace

// The player accounts, their flags and the user series; the handler names
// are the ones the console's API records and operation log know.
void registerUserDataStatics(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using namespace apis;
  auto g = v1.Group("/sys-user-data", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listRegist", GameMethod<&GameAccounts::ListRegist>("SysUserData.ListRegist", state, accounts));
  // The two flag changes use PUT and the same factory as the account list.
  g.PUT("/setUserRights", GameMethod<&GameAccounts::SetUserRights>("SysUserData.SetUserRights", state, accounts));
  g.PUT("/setUserRob", GameMethod<&GameAccounts::SetUserRob>("SysUserData.SetUserRob", state, accounts));
  g.GET("/listNewDau", GameMethod<&UserSeries::ListNewDau>("SysUserData.ListNewDau", state, user_series));
  g.GET("/listActiveDau", GameMethod<&UserSeries::ListActiveDau>("SysUserData.ListActiveDau", state, user_series));
}

}  // namespace app::admin::router
