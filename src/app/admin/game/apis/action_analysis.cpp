/*
 * Answers the action funnel's rows for a channel, an action type and a range of days; a range that
 * does not read ends the request before the service is asked.
 */
#include "app/admin/game/apis/action_analysis.h"

#include "app/admin/game/apis/dto/action_analysis.h"
#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

void SysActionAnalysis::ListActionCount(platform::http::Context& c) const {
  using Req = dto::SysGetActionCount;
  Serve(c, kConsoleQueryRecord<Req>, kGameFailure, "", [&](Api&, const Req& req) {
    return ReadDayRange(req.TimeRange).transform([&](const DayRange& range) {
      const auto rows =
          actions().GetActionList(req.ChannelId, req.ActionType, range.first_second(), range.last_second());
      // The reply brings its own message, so Serve is given an empty one.
      return Reply{platform::record::list_or_null(rows), "查询成功"};
    });
  });
}

void SysActionAnalysis::GetUserAction(platform::http::Context&) const {}

}  // namespace app::admin::game::apis
