/*
 * Reduces the stored channel list to ids, reading it only when all channels are asked for.
 */
#include "app/admin/game/areas/channels.h"

#include "app/admin/game/dao/statics_dao.h"

namespace app::admin::game::areas {

std::vector<uint32_t> Channels::For(int32_t channelId) const {
  std::vector<uint32_t> ids;
  if (channelId != dao::kAllChannels) return ids;
  for (const auto& channel : List()) ids.push_back(channel.ChannelId);
  return ids;
}

}  // namespace app::admin::game::areas
