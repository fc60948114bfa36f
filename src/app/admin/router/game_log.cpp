/*
 * Mounts two query routes under "/game-log". Each request looks up the current game state, builds
 * a RoiStatistics record from it and calls one method on that record, which is gone once the call
 * returns.
 */
#include "app/admin/apis/roi_statistics.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/state/state.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
// The service sees only what GlobalOf draws from the state, not the state itself.
apis::RoiStatistics roi(game::State& s) { return {game::areas::DashboardService(game::dao::GlobalOf(s))}; }
}  // namespace

// The game log queries and the daily dashboard (handlers of RoiStatistics).
void registerGameLog(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::RoiStatistics;
  // Both routes take the token check, the role check and the data-permission loader from the
  // group, and so does a route added to it.
  auto g = v1.Group("/game-log", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.PUT("/queryOperateLogs",
        Handler("RoiStatistics.QueryOperateLogs", [](Context& c) { roi(game::Current()).QueryOperateLogs(c); }));
  g.GET("/querySimpleDailyDashboard", Handler("RoiStatistics.QuerySimpleDailyDashboard",
                                              [](Context& c) { roi(game::Current()).QuerySimpleDailyDashboard(c); }));
}

}  // namespace app::admin::router
