/*
 * Passes each call on to the pool managers; load results are discarded, so a failed result for one
 * file does not keep the next from loading, and season settings skip the game-link manager.
 */
#include "server_tool/pools.h"

namespace server_tool {

void LoadPoolFiles() {
  (void)GetDBPoolManager().InitPools(kMysqlPoolFile);
  (void)GetGameServerLinkManager().InitPools(kLinkFile);
  (void)GetRedisPoolManager().InitPools(kRedisPoolFile);
}

void SetCurrentEnvironment(const std::string& env) {
  GetDBPoolManager().SetEnv(env);
  GetGameServerLinkManager().SetEnv(env);
  GetRedisPoolManager().SetEnv(env);
}

void ApplySeasonSettings(std::span<const ServerSeason> servers) {
  for (const auto& s : servers) {
    GetDBPoolManager().SetSeasonConfig(s.ServerId, s.Db);
    GetRedisPoolManager().SetSeasonConfig(s.ServerId, s.Cache);
  }
}

}  // namespace server_tool
