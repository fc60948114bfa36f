/*
 * Keeps the Redis settings of all loaded environments and the pools of the current one. Loading a
 * file and switching the environment both end in BuildPoolsLocked, which derives PoolMap from
 * ConfigMap and CurrentEnv under the same lock, so GetConn never sees pools of one environment
 * under the name of another. GetConn hands out shared ownership, which keeps a pool alive after a
 * switch has removed it from the map.
 */
#include "app/admin/game/pools/redis_pool_manager.h"

#include "app/admin/game/pools/pool_file.h"
#include "common/service/error.h"

namespace app::admin::game::pools {

common::service::Result<> RedisPoolManager::InitPools(const std::string& path) {
  return ReadPoolFile<std::map<std::string, RedisConfig>>(path).transform(
      [&](PoolFile<std::map<std::string, RedisConfig>> file) {
        std::lock_guard lock(mapLock);
        ConfigMap = std::move(file.envs);
        if (!file.first_env.empty()) CurrentEnv = file.first_env;
        BuildPoolsLocked();
      });
}

void RedisPoolManager::SetEnv(const std::string& env) {
  std::lock_guard lock(mapLock);
  CurrentEnv = env;
  BuildPoolsLocked();
}

// The caller must already hold mapLock; std::mutex is not recursive, so this must not lock it
// again.
void RedisPoolManager::BuildPoolsLocked() {
  // Building a pool makes no connection, so this is quick under the lock.
  std::map<std::string, std::shared_ptr<RedisPool>, std::less<>> pools;
  // An environment without settings leaves the new map empty, and GetConn then fails for every
  // name.
  if (auto env = ConfigMap.find(CurrentEnv); env != ConfigMap.end())
    for (const auto& [name, config] : env->second) pools.emplace(name, std::make_shared<RedisPool>(config));
  PoolMap = std::move(pools);
}

void RedisPoolManager::SetSeasonConfig(int32_t server_id, const RedisConfig& config) {
  std::lock_guard lock(mapLock);
  SeasonConfigMap[server_id] = config;
}

common::service::Result<std::shared_ptr<RedisPool>> RedisPoolManager::GetConn(std::string_view name) {
  std::lock_guard lock(mapLock);
  if (auto it = PoolMap.find(name); it != PoolMap.end()) return it->second;
  return std::unexpected(std::string(name) + " redis pool not inited");
}

std::string RedisPoolManager::CurrentEnvironment() const {
  std::lock_guard lock(mapLock);
  return CurrentEnv;
}

std::optional<RedisConfig> RedisPoolManager::SeasonConfigOf(int32_t server_id) const {
  std::lock_guard lock(mapLock);
  if (auto it = SeasonConfigMap.find(server_id); it != SeasonConfigMap.end()) return it->second;
  return std::nullopt;
}

}  // namespace app::admin::game::pools
