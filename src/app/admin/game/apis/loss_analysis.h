// The handler of the loss tables' route group "/sys-loss-analysis".
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/loss_service.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct SysLossAnalysis {
  PerRequest<game::areas::LossService> loss;

  // GET "/listLossData?lossType=&timeRange[]=<first day>&timeRange[]=<last
  // day>": a DailyLossData, "查询成功"; lossType 1 the level table, any
  // other the mission table. A query that does not bind or a day text that
  // does not read is code 500 with the error's text; fewer than two day
  // texts code 500 kNeedFirstAndLastDay.
  void ListLossData(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
