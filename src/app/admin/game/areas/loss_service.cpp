/*
 * Counts, for each day, how many of its new accounts ended at which highest level or mission, and
 * turns the counts into text rows. The records of the whole range are loaded first, then
 * `loss_map` pairs them with each day's new accounts and `count_highest` does the counting. Levels
 * and missions differ only in the record field and the starting value. The key 0 of a day's counts
 * holds the number of new accounts, and the row builders rely on that.
 */
#include "app/admin/game/areas/loss_service.h"

#include <set>
#include <string>

#include "app/admin/game/dao/action_dao.h"
#include "app/admin/game/dao/statics_dao.h"
#include "util/date.h"

namespace app::admin::game::areas {

namespace {

// Each account starts at `lowest` and is raised by its records of any day. With `lowest` 1, ids 7
// and 8, and records of account 7 at levels 3 and 5, the highest values are 5 and 1, so the counts
// are one account at 5 and one at 1.
template <class R>
LossCounts count_highest(const std::vector<uint32_t>& ids, const dao::LossByDayAndAccount<R>& records, uint32_t lowest,
                         uint32_t R::*value) {
  std::map<uint32_t, uint32_t> highest;  // account -> its highest value
  // `emplace` keeps an existing entry, so an id listed twice is counted once here.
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
    // Taking the reference creates the day's entry before the lookup, so a day without new
    // accounts still gets its column.
    LossCounts& counts = out[day];
    auto ids = dailyDnu.find(day);
    if (ids == dailyDnu.end()) continue;
    counts = counts_of(ids->second, records);
    // Has to come after the counting, which replaces the whole map and may fill key 0 itself. With
    // 10 new accounts of which 4 reached no mission, key 0 changes from 4 to 10.
    counts[0] = static_cast<uint32_t>(ids->second.size());
  }
  return out;
}

}  // namespace

std::map<uint32_t, std::vector<uint32_t>> getDailyDnu(const dao::GameDb& statics, uint32_t start, uint32_t end) {
  std::map<uint32_t, std::vector<uint32_t>> daily;
  // `loss_map` looks days up by this key, so a record counts only if its Date equals a value of
  // `DaysOf` exactly.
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

namespace {

constexpr uint32_t kLevelTable = 1;
constexpr uint32_t kMissionTable = 2;
// Accounts above this level are counted in the map but get no row, so the level rows can add up to
// less than "dnu".
constexpr uint32_t kHighestLevelShown = 100;

// Per day of the map (the days of the range, in order), the count under
// `key`, "0" when absent.
std::vector<std::string> cells_of(const LossMap& loss, uint32_t key) {
  std::vector<std::string> cells;
  for (const auto& [day, counts] : loss) {
    auto it = counts.find(key);
    cells.push_back(std::to_string(it == counts.end() ? 0 : it->second));
  }
  return cells;
}

std::vector<std::string> row(std::string first, std::vector<std::string> cells) {
  cells.insert(cells.begin(), std::move(first));
  return cells;
}

// The table's name ("等级分布" for type 1, "关卡分布" for type 2, none for
// any other), then the day text of every day of [start, end].
std::vector<std::string> LossLabels(uint32_t lossType, uint32_t start, uint32_t end) {
  std::vector<std::string> labels;
  if (lossType == kLevelTable) labels.push_back("等级分布");
  if (lossType == kMissionTable) labels.push_back("关卡分布");
  for (uint32_t day : dao::DaysOf(start, end)) labels.push_back(util::GetStrDate(day));
  return labels;
}

}  // namespace

LossRows LossService::LevelRows(uint32_t start, uint32_t end) const {
  const LossMap loss = GetLossLevel(start, end);
  LossRows rows;
  for (uint32_t level = 0; level <= kHighestLevelShown; ++level)
    rows.push_back(row(level == 0 ? "dnu" : "level_" + std::to_string(level), cells_of(loss, level)));
  return rows;
}

LossRows LossService::MissionRows(uint32_t start, uint32_t end) const {
  const LossMap loss = GetLossMission(start, end);
  std::set<uint32_t> keys;
  for (const auto& [day, counts] : loss)
    for (const auto& [key, count] : counts) keys.insert(key);
  LossRows rows;
  // The set is ascending and `loss_map` writes key 0 for each day with new accounts, so the first
  // key is 0 and becomes "dnu".
  for (uint32_t key : keys) rows.push_back(row(rows.empty() ? "dnu" : std::to_string(key), cells_of(loss, key)));
  if (rows.empty()) return rows;
  // The new accounts that reached no mission: what the other rows leave of
  // the first (the key 0 holds the day's new accounts).
  std::vector<std::string> unreached;
  for (const auto& [day, counts] : loss) {
    int64_t left = 0;
    // Widened before the minus, since negating a uint32_t would wrap. Counts of 10 under key 0, 4
    // under mission 5 and 3 under mission 8 leave 3.
    for (const auto& [key, count] : counts) left += key == 0 ? int64_t{count} : -int64_t{count};
    unreached.push_back(std::to_string(left));
  }
  rows.push_back(row("0", std::move(unreached)));
  return rows;
}

LossTable LossService::Table(uint32_t lossType, uint32_t start, uint32_t end) const {
  return {.labels = LossLabels(lossType, start, end),
          .rows = lossType == kLevelTable ? LevelRows(start, end) : MissionRows(start, end)};
}

}  // namespace app::admin::game::areas
