#include "app/admin/game/apis/action_analysis.h"

#include "app/admin/game/apis/dto/action_analysis.h"
#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

void SysActionAnalysis::ListActionCount(platform::http::Context& c) const {
  using Req = dto::SysGetActionCount;
  Serve(c, kConsoleQueryRecord<Req>, kGameFailure, "", [&](Api&, const Req& req) -> Result<Reply> {
    auto range = ReadDayRange(req.TimeRange);
    if (!range) return common::service::Fault(range.error());
    const auto rows =
        actions().GetActionList(req.ChannelId, req.ActionType, range->first_second(), range->last_second());
    return Reply{platform::record::list_or_null(rows), "查询成功"};
  });
}

void SysActionAnalysis::GetUserAction(platform::http::Context&) const {}

}  // namespace app::admin::game::apis
