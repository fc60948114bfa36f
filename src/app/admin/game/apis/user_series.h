// The handlers of the user series of the statistics database (group
// "/sys-user-data"): GET with the query
// "channelId=&timeRange[]=<first>&timeRange[]=<last>", the rows (none:
// null), "查询成功"; code 500 for a query that does not bind, a range
// without both days and a day that does not read.
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/user_data_service.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct UserSeries {
  PerRequest<game::areas::UserDataService> series;

  // GET "/listNewDau": ChannelNewDau rows; channel 1 alone when no channel
  // is listed.
  void ListNewDau(platform::http::Context& c) const;
  // GET "/listActiveDau": ChannelActiveDau rows.
  void ListActiveDau(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
