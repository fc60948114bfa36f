// The statistics views of the players' logins and actions.
#pragma once

#include <cstdint>
#include <vector>

#include "app/admin/models/sys_action_analysis.h"

namespace app::admin::game::service {

class StaticsService {
 public:
  // Per account and day of [start, end] (by ascending day): the actions
  // done, each as "<id>, <update time>, <params>" in stored order.
  std::vector<models::SysUserAction> GetUserAction(uint32_t start, uint32_t end) const;
  // Per day of [start, end] that has records (by ascending day): for each
  // action column, how many accounts did it at least once that day.
  std::vector<models::SysUserActionStatics> GetUserActionStatics(uint32_t start, uint32_t end) const;
};

}  // namespace app::admin::game::service
