#include "app/admin/game/apis/roi_statistics.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::RoiStatistics roi(game::State& s) { return {game::areas::DashboardService(game::GlobalOf(s))}; }
}  // namespace

// The game log queries and the daily dashboard (handlers of RoiStatistics).
void registerGameLog(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::RoiStatistics;
  auto g = v1.Group("/game-log", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.PUT("/queryOperateLogs",
        Handler("RoiStatistics.QueryOperateLogs", [&state](Context& c) { roi(state).QueryOperateLogs(c); }));
  g.GET("/querySimpleDailyDashboard", Handler("RoiStatistics.QuerySimpleDailyDashboard",
                                              [&state](Context& c) { roi(state).QuerySimpleDailyDashboard(c); }));
}

}  // namespace app::admin::game::router
