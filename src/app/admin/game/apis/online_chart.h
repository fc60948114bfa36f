// The handlers of the online chart's route group "/online".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/online_service.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

// The refusal of a chart time outside the day.
inline constexpr std::string_view kTimeOutsideDay = "时间须在 00:00 到 23:59 之间";
inline constexpr std::string_view kTimeWithoutColon = "时间格式须为 时:分";

struct SysOnline {
  PerRequest<game::areas::OnlineService> online;

  // GET "/listServer": every game server of the global list (null when
  // none), "查询成功"; a failed read is code 500 "no data".
  void ListServer(platform::http::Context& c) const;
  // GET "/getOnlineCount?serverId=&channelId=&timeRange[]=<hh:mm>&
  // timeRange[]=<hh:mm>": today's OnlineChartData from the first minute to
  // the last, "查询成功". A query that does not bind is code 500 with its
  // text; fewer than two times code 500 kNeedFirstAndLastDay, a time
  // without ":" code 500 kTimeWithoutColon, a time outside the day code 500
  // kTimeOutsideDay, all before anything is read.
  void GetOnlineCount(platform::http::Context& c) const;
};

// The minute of the day of "hours:minutes", hours × 60 + minutes, where a
// part that is no decimal number counts 0 ("8:5" is 485, "ab:10" is 10).
// Nothing for a text without ":" and for a minute outside 0 to 1439.
std::optional<uint32_t> MinuteOfDay(std::string_view time);

}  // namespace app::admin::game::apis
