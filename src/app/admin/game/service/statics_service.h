// The login figures of the statistics database: daily active users and
// login retention. Their days step by exactly 24 hours from the start and
// match a record only when its day key is that very second, so a range
// across a daylight-saving change drifts off the stored midnights (the
// report and series of BusinessService and UserDataService step by
// calendar days instead).
#pragma once

#include <vector>

#include "app/admin/game/model/user_series.h"
#include "util/date.h"

namespace app::admin::game::service {

class StaticsService {
 public:
  // One point per 24 hours from `start` while not after `end` (at least
  // one): the instant's local day and the login records of that second.
  std::vector<model::Dau> GetDau(const util::Time& start, const util::Time& end) const;
  // One row per 24 hours from `start` while not after `end` (at least one):
  // the accounts of that day and how many of them log in 1 .. 30 days later.
  std::vector<model::SysRention> GetRention(const util::Time& start, const util::Time& end) const;
};

}  // namespace app::admin::game::service
