// The analytics service of the daily dashboard.
#pragma once

#include <string_view>

#include "app/admin/game/model/dashboard.h"

namespace app::admin::game::service {

struct DashboardService {
  // Today's per-server records counted and stored first, so that the
  // dashboard's list of stored records holds them; then today's dashboard.
  // `date` is not read: the dashboard is always today's by util::clock.
  model::SimpleDailyDashBoard GetSimpleDailyDashBoard(std::string_view date) const;
};

}  // namespace app::admin::game::service
