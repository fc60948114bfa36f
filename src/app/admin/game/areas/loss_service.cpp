#include "app/admin/game/areas/loss_service.h"

#include "app/admin/game/dao/action_dao.h"
#include "app/admin/game/dao/statics_dao.h"

namespace app::admin::game::areas {

namespace {

template <class R>
LossCounts count_highest(const std::vector<uint32_t>& ids, const dao::LossByDayAndAccount<R>& records, uint32_t lowest,
                         uint32_t R::*value) {
  std::map<uint32_t, uint32_t> highest;  // account -> its highest value
  for (uint32_t id : ids) highest.emplace(id, lowest);
  for (const auto& [day, accounts] : records)
    for (const auto& [account, record] : accounts)
      if (auto it = highest.find(account); it != highest.end() && record.*value >= it->second)
        it->second = record.*value;
  LossCounts counts;
  for (const auto& [account, v] : highest) ++counts[v];
  return counts;
}

template <class R, class CountsOf>
LossMap loss_map(const dao::GameDb& statics, uint32_t start, uint32_t end, const dao::LossByDayAndAccount<R>& records,
                 const CountsOf& counts_of) {
  const auto dailyDnu = getDailyDnu(statics, start, end);
  LossMap out;
  for (uint32_t day : dao::DaysOf(start, end)) {
    LossCounts& counts = out[day];
    auto ids = dailyDnu.find(day);
    if (ids == dailyDnu.end()) continue;
    counts = counts_of(ids->second, records);
    counts[0] = static_cast<uint32_t>(ids->second.size());
  }
  return out;
}

}  // namespace

std::map<uint32_t, std::vector<uint32_t>> getDailyDnu(const dao::GameDb& statics, uint32_t start, uint32_t end) {
  std::map<uint32_t, std::vector<uint32_t>> daily;
  for (const auto& dnu : dao::GetDnuData(statics, dao::kAllChannels, start, end))
    daily[dnu.Date].push_back(dnu.AccountId);
  return daily;
}

LossCounts getDnuLevel(const std::vector<uint32_t>& ids,
                       const dao::LossByDayAndAccount<records::LossLevel>& levelData) {
  return count_highest(ids, levelData, 1, &records::LossLevel::Level);
}

LossCounts getDnuMission(const std::vector<uint32_t>& ids,
                         const dao::LossByDayAndAccount<records::LossMission>& missionData) {
  return count_highest(ids, missionData, 0, &records::LossMission::MissionId);
}

LossMap LossService::GetLossLevel(uint32_t start, uint32_t end) const {
  return loss_map(statics_, start, end, dao::GetLossLevel(statics_, start, end), getDnuLevel);
}

LossMap LossService::GetLossMission(uint32_t start, uint32_t end) const {
  return loss_map(statics_, start, end, dao::GetLossMission(statics_, start, end), getDnuMission);
}

}  // namespace app::admin::game::areas
