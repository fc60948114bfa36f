#include "cmd/shared.h"

#include "app/admin/game/dao/dashboard_dao.h"
#include "app/admin/game/dao/ltv.h"
#include "app/jobs/notice.h"
#include "common/middleware/middleware.h"

namespace cmd {

app::jobs::AnalyticsWork GameAnalytics(const app::admin::game::State& game) {
  namespace dao = app::admin::game::dao;
  return {
      [&game] { return dao::globalAccountDao::GenerateLTVData(app::admin::game::GlobalOf(game)); },
      [&game] { return dao::GetYesterdayDailyDashboard(app::admin::game::GlobalOf(game)); },
  };
}

Shared::Shared()
    : limiter(common::middleware::NewServerLimiter()),
      jobs{.runtime = &runtime,
           .jobList = app::jobs::JobFunctions(GameAnalytics(game)),
           .stopChecks = app::jobs::StartStopChecks(runtime)} {}

}  // namespace cmd
