// The channel list of the global database, which another system writes,
// and the channels a figure cut by channel shows.
#pragma once

#include <cstdint>
#include <vector>

#include "app/admin/game/dao/channel_dao.h"

namespace app::admin::game::areas {

class Channels {
 public:
  // Over the global database; without a client every list is empty.
  explicit Channels(dao::GameDb global = {}) : channels_(std::move(global)) {}

  // Every channel that reads, in stored order.
  std::vector<records::Channel> List() const { return channels_.ListChannel(); }
  // For `channelId` -1 every listed channel, in stored order; else none.
  std::vector<uint32_t> For(int32_t channelId) const;

 private:
  dao::channelDao channels_;
};

}  // namespace app::admin::game::areas
