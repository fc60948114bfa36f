/*
 * Answers the loss query: the day range is read first, and an unreadable one ends the request
 * before the loss service is asked for a table.
 */
#include "app/admin/apis/sys_loss_analysis.h"

#include "app/admin/apis/game_figures.h"
#include "app/admin/apis/game_request.h"
#include "app/admin/service/dto/sys_loss_analysis.h"

namespace app::admin::apis {

void SysLossAnalysis::ListLossData(platform::http::Context& c) {
  Serve(c, QueryAlone<service::dto::SysGetLossData>{}, kGameFailure, "查询成功",
        [&](Api&, const service::dto::SysGetLossData& req) -> Result<boost::json::value> {
          auto range = ReadDayRange(req.TimeRange);
          if (!range) return common::service::Fault(range.error());
          auto table = loss.Table(req.LossType, range->first_second(), range->last_second());
          // The table is a local copy, so its labels and rows are moved into the answer instead of
          // being copied.
          return platform::record::to_json(
              service::dto::DailyLossData{.LabelList = std::move(table.labels), .LevelData = std::move(table.rows)});
        });
}

}  // namespace app::admin::apis
