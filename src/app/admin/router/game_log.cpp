#include "app/admin/apis/roi_statistics.h"
#include "app/admin/router/game_handlers.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

namespace {
apis::RoiStatistics roi(game::State& s) { return {game::areas::DashboardService(game::GlobalOf(s))}; }
}  // namespace

// The game log queries and the daily dashboard (handlers of RoiStatistics).
void registerGameLog(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::RoiStatistics;
  auto g = v1.Group("/game-log", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.PUT("/queryOperateLogs",
        GameMethod<&RoiStatistics::QueryOperateLogs>("RoiStatistics.QueryOperateLogs", state, roi));
  g.GET("/querySimpleDailyDashboard",
        GameMethod<&RoiStatistics::QuerySimpleDailyDashboard>("RoiStatistics.QuerySimpleDailyDashboard", state, roi));
}

}  // namespace app::admin::router
