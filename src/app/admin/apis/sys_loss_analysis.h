// The handler of the loss tables' route group "/sys-loss-analysis" and the
// builders of its tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/admin/game/areas/loss_service.h"
#include "platform/http/context.h"

namespace app::admin::apis {

struct SysLossAnalysis {
  game::areas::LossService loss;

  // GET "/listLossData?lossType=&timeRange[]=<first day>&timeRange[]=<last
  // day>": a DailyLossData, "查询成功"; lossType 1 the level table, any
  // other the mission table. A query that does not bind or a day text that
  // does not read is code 500 with the error's text; fewer than two day
  // texts code 500 kNeedFirstAndLastDay.
  void ListLossData(platform::http::Context& c);
};

using LossRows = std::vector<std::vector<std::string>>;

// The table's name ("等级分布" for type 1, "关卡分布" for type 2, none for
// any other), then the day text of every day of [start, end].
std::vector<std::string> getLabelList(uint32_t lossType, uint32_t start, uint32_t end);

// 101 rows: "dnu" with each day's new accounts, then "level_1" to
// "level_100" with the new accounts whose highest level it is.
LossRows getLossLevel(const game::areas::LossService& service, uint32_t start, uint32_t end);

// "dnu", then one row per mission reached (ascending), then "0" with the
// new accounts that reached none; no rows without new accounts.
LossRows getLossMission(const game::areas::LossService& service, uint32_t start, uint32_t end);

}  // namespace app::admin::apis
