/*
 * Ties the built-in jobs to the shared game state and hands that state the runtime's logger.
 */
#include "cmd/shared.h"

#include "app/admin/game/game.h"
#include "app/jobs/notice.h"
#include "common/middleware/middleware.h"

namespace cmd {

::app::jobs::AnalyticsWork GameAnalytics(const ::app::admin::game::State& game) {
  // Both closures hold `game` by reference, so it must outlive the jobs; Shared declares it before
  // `jobs`.
  return {
      [&game] { return ::app::admin::game::GenerateLTVData(game); },
      [&game] { return ::app::admin::game::GetYesterdayDailyDashboard(game); },
  };
}

Shared::Shared()
    : limiter(common::middleware::NewServerLimiter()),
      jobs{.runtime = &runtime,
           .jobList = ::app::jobs::JobFunctions(GameAnalytics(game)),
           .stopChecks = ::app::jobs::StartStopChecks(runtime)} {
  game.log = runtime.Log();
}

}  // namespace cmd
