// The analytics service of the daily dashboard.
#pragma once

#include <string_view>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/dashboard.h"

namespace app::admin::game::areas {

class DashboardService {
 public:
  // Over the global database.
  explicit DashboardService(dao::GameDb global) : global_(std::move(global)) {}

  // Today's per-server records counted and stored first, so that the
  // dashboard's list of stored records holds them; then today's dashboard.
  // `date` is not read: the dashboard is always today's by util::clock.
  records::SimpleDailyDashBoard GetSimpleDailyDashBoard(std::string_view date) const;

 private:
  dao::GameDb global_;
};

}  // namespace app::admin::game::areas
