/*
 * Passes each start-up step on to the managers; the environment has to be chosen after the files
 * are loaded, because a link or Redis file that names environments makes its own first one
 * current.
 */
#include "app/admin/game/pools/pools.h"

namespace app::admin::game::pools {

void Pools::LoadPoolFiles() {
  (void)dbPoolManager.InitPools(kMysqlPoolFile);
  (void)gameServerLinkManager.InitPools(kLinkFile);
  (void)redisPoolManager.InitPools(kRedisPoolFile);
}

void Pools::SetCurrentEnvironment(const std::string& env) {
  dbPoolManager.SetEnv(env);
  gameServerLinkManager.SetEnv(env);
  redisPoolManager.SetEnv(env);
}

void Pools::ApplySeasonSettings(std::span<const ServerSeason> servers) {
  for (const auto& s : servers) {
    dbPoolManager.SetSeasonConfig(s.ServerId, s.Db);
    redisPoolManager.SetSeasonConfig(s.ServerId, s.Cache);
  }
}

}  // namespace app::admin::game::pools
