// Reads of the online chart: the players online per minute (statistics
// database) and the game servers to pick from (global database). Each
// takes three seconds at most; a document that does not read is skipped.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/online_statics.h"
#include "common/service/error.h"

namespace app::admin::game::dao {

// The server id that stands for every server.
inline constexpr int32_t kAllServers = -1;

// The counts of day `date` (eight digits) whose minute lies in [start,
// end], of `serverId` alone unless it is kAllServers, by ascending minute.
// A failed find is logged and reads as none; a cursor cut short keeps what
// it read.
std::vector<records::OnlineCount> GetOnlineData(const GameDb& statics, std::string_view date, int32_t serverId,
                                                uint32_t start, uint32_t end);

// The text of every failed read of the server list.
inline constexpr std::string_view kNoServerData = "no data";

class serverDao {
 public:
  explicit serverDao(GameDb global) : global_(std::move(global)) {}

  // Every game server of "serverInfo", in stored order; the error
  // kNoServerData when the find fails or there is no global client.
  common::service::Result<std::vector<records::ServerInfo>> LoadServer() const;

 private:
  GameDb global_;
};

}  // namespace app::admin::game::dao
