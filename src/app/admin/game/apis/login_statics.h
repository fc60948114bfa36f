// The handlers of the login figures (group "/sys-statics").
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/statics_service.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct LoginFigures {
  PerRequest<game::areas::StaticsService> statics;

  // GET "/dau": a point per day of the current month and one for the first
  // day of the next, "查询成功".
  void GetDau(platform::http::Context& c) const;
  // GET "/rention?query=<first day>,<last day>" (none: the last 7 days and
  // today): the retention rows, "查询成功". Code 500 "invalide date" for other
  // than two days or an end before the start, "查询时间超过3个月" for more
  // than 90 days, the parser's text for a day that does not read.
  void GetRention(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
