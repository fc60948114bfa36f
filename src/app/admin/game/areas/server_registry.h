// The game server registry as the console reads and changes it: the
// entries are reloaded from the table before each listing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/admin/game/areas/result.h"
#include "app/admin/game/state/game_server_info.h"

namespace app::admin::game::areas {

class ServerRegistry {
 public:
  explicit ServerRegistry(GameServerInfoManager& registry) : registry_(registry) {}

  // Each server's name by its id's text, so "10" comes before "2".
  std::map<std::string, std::string> Names() const;
  // Every entry, by id, with its database and cache passwords blanked.
  std::vector<GameServerInfo> AllWithoutPasswords() const;
  // Every server's client version; refused "修改数据库失败" when the update fails.
  Result<> SetClientVersion(const std::string& version) const;
  // One server's status, 3 (under maintenance) or 4 (open) only; refused
  // "暂时仅支持维护/开放" for another, "修改数据库失败" when the update fails.
  Result<> SetStatus(int32_t server_id, int32_t status) const;

 private:
  GameServerInfoManager& registry_;
};

}  // namespace app::admin::game::areas
