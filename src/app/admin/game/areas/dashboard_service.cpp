#include "app/admin/game/areas/dashboard_service.h"

#include "app/admin/game/dao/dashboard_dao.h"
#include "util/clock.h"
#include "util/date.h"

namespace app::admin::game::areas {

records::SimpleDailyDashBoard DashboardService::GetSimpleDailyDashBoard(std::string_view) const {
  // A failed per-server count wrote nothing and is already logged; the
  // dashboard still answers from what can be read.
  (void)dao::RecalServerDailyDashBoardByDateAndServerID(global_, util::GetDayText(util::clock::NowSeconds()));
  return dao::GetTodaySimpleDailyDashboard(global_);
}

}  // namespace app::admin::game::areas
