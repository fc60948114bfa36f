/*
 * Lists the channels of the global database with a single read.
 */
#include "app/admin/game/dao/channel_dao.h"

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"

namespace app::admin::game::dao {

std::vector<records::Channel> channelDao::ListChannel() const {
  // An empty filter matches every document.
  const platform::mongo::Document every;
  auto channels = FindRecords<records::Channel>(
      {.reader = {global_, std::chrono::seconds(3)}, .collection = "channel", .filter = every});
  // A failed find and an empty collection look the same to the caller.
  return channels ? std::move(*channels) : std::vector<records::Channel>{};
}

}  // namespace app::admin::game::dao
