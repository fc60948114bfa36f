// The handlers of the route group "/business": the daily report per channel.
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/business_service.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct SysBusiness {
  PerRequest<game::areas::BusinessService> business;

  // GET "/listDailyReport?channelId=&timerange[]=<first>&timerange[]=<last>":
  // the ChannelDailyReport rows (none: null), "查询成功". Code 500 for a
  // query that does not bind, a range without both days, a day that does
  // not read and a range of more than 30 days ("超过一个月无法查询").
  void ListDailyReport(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
