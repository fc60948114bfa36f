// The game's Redis pools: one per pool setting of the current environment,
// built when the environment is chosen; their connections are made on first
// use.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/admin/game/pools/configs.h"
#include "app/admin/game/pools/redis_pool.h"
#include "common/service/error.h"

namespace app::admin::game::pools {

class RedisPoolManager {
 public:
  // Reads the pool file, makes the environment it names first current and
  // builds that environment's pools. A read or JSON failure is returned and
  // changes nothing.
  common::service::Result<> InitPools(const std::string& path);
  // Builds a pool for every setting of `env`, each replacing the pool of the
  // same name; pools of names that `env` lacks are dropped. A command that
  // holds a dropped pool finishes on it.
  void SetEnv(const std::string& env);
  // Kept for the game server; nothing reads them yet.
  void SetSeasonConfig(int32_t server_id, const RedisConfig& config);

  // The pool of that name, or "<name> redis pool not inited"; builds nothing.
  common::service::Result<std::shared_ptr<RedisPool>> GetConn(std::string_view name);

  std::string CurrentEnvironment() const;
  std::optional<RedisConfig> SeasonConfigOf(int32_t server_id) const;

 private:
  void BuildPoolsLocked();

  // One lock over all maps, held for the whole of every operation.
  mutable std::mutex mapLock;
  std::map<std::string, std::shared_ptr<RedisPool>, std::less<>> PoolMap;
  std::string CurrentEnv;
  std::map<std::string, std::map<std::string, RedisConfig>> ConfigMap;
  std::map<int32_t, RedisConfig> SeasonConfigMap;
};

}  // namespace app::admin::game::pools
