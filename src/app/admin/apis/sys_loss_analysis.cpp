#include "app/admin/apis/sys_loss_analysis.h"

#include <set>

#include "app/admin/apis/game_figures.h"
#include "app/admin/game/areas/loss_service.h"
#include "app/admin/game/dao/action_dao.h"
#include "app/admin/service/dto/sys_loss_analysis.h"
#include "platform/http/response.h"
#include "util/date.h"

namespace app::admin::apis {

namespace {

using game::areas::LossMap;

constexpr uint32_t kLevelTable = 1;
constexpr uint32_t kMissionTable = 2;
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

}  // namespace

std::vector<std::string> getLabelList(uint32_t lossType, uint32_t start, uint32_t end) {
  std::vector<std::string> labels;
  if (lossType == kLevelTable) labels.push_back("等级分布");
  if (lossType == kMissionTable) labels.push_back("关卡分布");
  for (uint32_t day : game::dao::DaysOf(start, end)) labels.push_back(util::GetStrDate(day));
  return labels;
}

LossRows getLossLevel(const game::areas::LossService& service, uint32_t start, uint32_t end) {
  const LossMap loss = service.GetLossLevel(start, end);
  LossRows rows;
  for (uint32_t level = 0; level <= kHighestLevelShown; ++level)
    rows.push_back(row(level == 0 ? "dnu" : "level_" + std::to_string(level), cells_of(loss, level)));
  return rows;
}

LossRows getLossMission(const game::areas::LossService& service, uint32_t start, uint32_t end) {
  const LossMap loss = service.GetLossMission(start, end);
  std::set<uint32_t> keys;
  for (const auto& [day, counts] : loss)
    for (const auto& [key, count] : counts) keys.insert(key);
  LossRows rows;
  for (uint32_t key : keys) rows.push_back(row(rows.empty() ? "dnu" : std::to_string(key), cells_of(loss, key)));
  if (rows.empty()) return rows;
  // The new accounts that reached no mission: what the other rows leave of
  // the first (the key 0 holds the day's new accounts).
  std::vector<std::string> unreached;
  for (const auto& [day, counts] : loss) {
    int64_t left = 0;
    for (const auto& [key, count] : counts) left += key == 0 ? int64_t{count} : -int64_t{count};
    unreached.push_back(std::to_string(left));
  }
  rows.push_back(row("0", std::move(unreached)));
  return rows;
}

void SysLossAnalysis::ListLossData(platform::http::Context& c) {
  service::dto::SysGetLossData req;
  if (!BindQueryOrAnswer(c, req)) return;
  auto range = ReadDayRange(req.TimeRange);
  if (!range) return platform::http::response::Error(c, 500, range.error());
  const uint32_t start = range->first_second(), end = range->last_second();
  service::dto::DailyLossData data{
      .LabelList = getLabelList(req.LossType, start, end),
      .LevelData = req.LossType == kLevelTable ? getLossLevel(loss, start, end) : getLossMission(loss, start, end)};
  platform::http::response::OK(c, platform::record::to_json(data), "查询成功");
}

}  // namespace app::admin::apis
