/*
 * Answers the loss table request: the day texts of the bound query become a range, and the loss
 * service's labels and rows for it are packed into one record.
 */
#include "app/admin/game/apis/loss_analysis.h"

#include "app/admin/game/apis/dto/loss_analysis.h"
#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

void SysLossAnalysis::ListLossData(platform::http::Context& c) const {
  Serve(c, QueryAlone<dto::SysGetLossData>{}, kGameFailure, "查询成功", [&](Api&, const dto::SysGetLossData& req) {
    return ReadDayRange(req.TimeRange).transform([&](const DayRange& range) {
      // Left non-const so that its labels and rows can be moved out below.
      auto table = loss().Table(req.LossType, range.first_second(), range.last_second());
      return platform::record::to_json(
          dto::DailyLossData{.LabelList = std::move(table.labels), .LevelData = std::move(table.rows)});
    });
  });
}

}  // namespace app::admin::game::apis
