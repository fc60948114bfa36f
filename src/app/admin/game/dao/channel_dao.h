// The channels of the global database, which another system writes.
#pragma once

#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/user_statics.h"

namespace app::admin::game::dao {

class channelDao {
 public:
  explicit channelDao(GameDb global) : global_(std::move(global)) {}

  // Every channel that reads, in stored order, within three seconds; none
  // when the find fails or without a global client (nothing logged).
  std::vector<records::Channel> ListChannel() const;

 private:
  GameDb global_;
};

}  // namespace app::admin::game::dao
