/*
 * Holds one link record per environment and answers URL queries from the record of the current
 * one. InitPools replaces the whole map, SetEnv only changes the current name, and the getters
 * look that name up on each call, so a switch shows at the next query.
 */
#include "app/admin/game/pools/game_server_link_manager.h"

#include "app/admin/game/pools/pool_file.h"
#include "common/service/error.h"

namespace app::admin::game::pools {

common::service::Result<> GameServerLinkManager::InitPools(const std::string& path) {
  return ReadPoolFile<GameServerLink>(path).transform([&](PoolFile<GameServerLink> file) {
    std::lock_guard lock(mapLock);
    LinkMap = std::move(file.envs);
    // A file that names no environment empties the map but keeps the earlier name, so both URLs
    // then read "".
    if (!file.first_env.empty()) CurrentEnv = file.first_env;
  });
}

void GameServerLinkManager::SetEnv(const std::string& env) {
  std::lock_guard lock(mapLock);
  CurrentEnv = env;
}

std::string GameServerLinkManager::GetGmUrl() const {
  std::lock_guard lock(mapLock);
  auto it = LinkMap.find(CurrentEnv);
  return it == LinkMap.end() ? std::string() : it->second.GameMasterUrl;
}

std::string GameServerLinkManager::GetLoginUrl() const {
  std::lock_guard lock(mapLock);
  auto it = LinkMap.find(CurrentEnv);
  return it == LinkMap.end() ? std::string() : it->second.LoginUrl;
}

std::string GameServerLinkManager::CurrentEnvironment() const {
  std::lock_guard lock(mapLock);
  return CurrentEnv;
}

}  // namespace app::admin::game::pools
