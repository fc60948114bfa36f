// The online chart of today: players online per minute, summed over the
// servers and channels asked for.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/online_statics.h"
#include "common/service/error.h"

namespace app::admin::game::areas {

class OnlineService {
 public:
  // Over the statistics database.
  explicit OnlineService(dao::GameDb statics, dao::GameDb global = {})
      : statics_(std::move(statics)), global_(std::move(global)) {}

  // Every game server of the global list, in stored order; the error
  // names why there is none.
  common::service::Result<std::vector<records::ServerInfo>> ListServer() const;

  // One point per minute of [start, end] of day `date` (eight digits), 0
  // where nothing was recorded; no points when start lies after end.
  // `serverId` kAllServers and `channelId` kAllChannels count every one.
  records::OnlineChartData GetOnlineCount(std::string_view date, int32_t serverId, int32_t channelId, uint32_t start,
                                          uint32_t end) const;

 private:
  dao::GameDb statics_;
  dao::GameDb global_;
};

}  // namespace app::admin::game::areas
