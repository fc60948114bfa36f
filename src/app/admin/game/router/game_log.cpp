/*
 * Mounts the operation log query and the simple daily dashboard under one group, both answered by
 * the same handler record over the global database.
 */
#include <memory>

#include "app/admin/game/apis/roi_statistics.h"
#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The game log queries and the daily dashboard (handlers of RoiStatistics).
void registerGameLog(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::RoiStatistics;
  const auto roi = std::make_shared<const RoiStatistics>(
      RoiStatistics{[&state] { return areas::DashboardService(GlobalOf(state)); }});
  // The token check is listed first because the role check after it needs to know the user. A
  // route added to this group gets all three checks.
  auto g = v1.Group("/game-log", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.PUT("/queryOperateLogs", HandlerOf("RoiStatistics.QueryOperateLogs", roi, &RoiStatistics::QueryOperateLogs));
  g.GET("/querySimpleDailyDashboard",
        HandlerOf("RoiStatistics.QuerySimpleDailyDashboard", roi, &RoiStatistics::QuerySimpleDailyDashboard));
}

}  // namespace app::admin::game::router
