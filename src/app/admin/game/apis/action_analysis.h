// The handlers of the action funnel's route group "/sys-action-analysis".
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/action_analysis_service.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct SysActionAnalysis {
  PerRequest<game::areas::ActionAnalysisService> actions;

  // GET "/listActionCount?actionType=&channelId=&timeRange[]=<first day>&
  // timeRange[]=<last day>": the funnel rows (null when none), "查询成功".
  // channelId -1 takes the channels of the channel list. A query that does
  // not bind or a day text that does not read is code 500 with the error's
  // text; fewer than two day texts code 500 kNeedFirstAndLastDay.
  void ListActionCount(platform::http::Context& c) const;
  // GET "/getUserAction": answers nothing; the request ends with HTTP 200
  // and an empty body.
  void GetUserAction(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
