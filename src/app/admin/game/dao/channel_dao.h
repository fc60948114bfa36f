// The channels of the global database, which another system writes.
#pragma once

#include <vector>

#include "app/admin/game/model/user_statics.h"

namespace app::admin::game::dao {

class channelDao {
 public:
  // Every channel that reads, in stored order, within three seconds; none
  // when the find fails or without a global client (nothing logged).
  std::vector<model::Channel> ListChannel() const;
};

inline const channelDao ChannelDao;

}  // namespace app::admin::game::dao
