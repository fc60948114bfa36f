#include "app/admin/apis/roi_statistics.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The game log queries and the daily dashboard (handlers of RoiStatistics).
void registerGameLog(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::RoiStatistics;
  using common::api::Method;
  auto g = v1.Group("/game-log", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.PUT("/queryOperateLogs", Method<&RoiStatistics::QueryOperateLogs>("RoiStatistics.QueryOperateLogs"));
  g.GET("/querySimpleDailyDashboard",
        Method<&RoiStatistics::QuerySimpleDailyDashboard>("RoiStatistics.QuerySimpleDailyDashboard"));
}

}  // namespace app::admin::router
