// The statistics views of the players' logins and actions.
//
// The login figures (daily active users, login retention) step by exactly
// 24 hours from the start and match a record only when its day key is that
// very second, so a range across a daylight-saving change drifts off the
// stored midnights (the report and series of BusinessService and
// UserDataService step by calendar days instead).
#pragma once

#include <cstdint>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/action_figures.h"
#include "app/admin/game/records/user_series.h"
#include "util/date.h"

namespace app::admin::game::areas {

class StaticsService {
 public:
  // Over the statistics database.
  explicit StaticsService(dao::GameDb statics) : statics_(std::move(statics)) {}

  // One point per 24 hours from `start` while not after `end` (at least
  // one): the instant's local day and the login records of that second.
  std::vector<records::Dau> GetDau(const util::Time& start, const util::Time& end) const;
  // One row per 24 hours from `start` while not after `end` (at least one):
  // the accounts of that day and how many of them log in 1 .. 30 days later.
  std::vector<records::SysRention> GetRention(const util::Time& start, const util::Time& end) const;

  // Per account and day of [start, end] (by ascending day): the actions
  // done, each as "<id>, <update time>, <params>" in stored order.
  std::vector<records::SysUserAction> GetUserAction(uint32_t start, uint32_t end) const;
  // Per day of [start, end] that has records (by ascending day): for each
  // action column, how many accounts did it at least once that day.
  std::vector<records::SysUserActionStatics> GetUserActionStatics(uint32_t start, uint32_t end) const;

 private:
  dao::GameDb statics_;
};

}  // namespace app::admin::game::areas
