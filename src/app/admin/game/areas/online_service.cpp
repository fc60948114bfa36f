/*
 * Turns stored online records into a chart with one point per minute and passes on the server list
 * of the global database.
 */
#include "app/admin/game/areas/online_service.h"

#include <map>

#include "app/admin/game/dao/online_dao.h"
#include "app/admin/game/dao/statics_dao.h"
#include "common/service/error.h"

namespace app::admin::game::areas {

records::OnlineChartData OnlineService::GetOnlineCount(std::string_view date, int32_t serverId, int32_t channelId,
                                                       uint32_t start, uint32_t end) const {
  std::map<uint32_t, uint32_t> total_of_minute;  // several servers' records of a minute add up
  for (const auto& record : dao::GetOnlineData(statics_, date, serverId, start, end)) {
    uint32_t count = 0;
    for (const auto& channel : record.Data)
      if (channelId == dao::kAllChannels || channel.ChannelId == static_cast<uint32_t>(channelId))
        count += channel.Count;
    if (count != 0) total_of_minute[record.Minute] += count;
  }
  records::OnlineChartData chart;
  // The counter is 64 bits wide so that the loop ends even when `end` is the largest uint32_t,
  // where a 32-bit counter would wrap to 0.
  for (uint64_t minute = start; minute <= end; ++minute) {
    const auto m = static_cast<uint32_t>(minute);
    chart.XData.push_back(m);
    auto it = total_of_minute.find(m);
    // For minutes 600 to 602 with records of 5 and 7 players at 601 only, the points are 0, 12 and
    // 0.
    chart.YData.push_back(it == total_of_minute.end() ? 0 : it->second);
  }
  return chart;
}

common::service::Result<std::vector<records::ServerInfo>> OnlineService::ListServer() const {
  return dao::serverDao(global_).LoadServer();
}

}  // namespace app::admin::game::areas
