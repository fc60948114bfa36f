// The game-database, game-Redis and game-link pool managers together, and
// the start-up steps that fill them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/admin/game/pools/configs.h"
#include "app/admin/game/pools/db_pool_manager.h"
#include "app/admin/game/pools/game_server_link_manager.h"
#include "app/admin/game/pools/redis_pool_manager.h"

namespace app::admin::game::pools {

inline constexpr const char* kMysqlPoolFile = "config/mysqls.json";
inline constexpr const char* kLinkFile = "config/gameServerLink.json";
inline constexpr const char* kRedisPoolFile = "config/redis.json";

// One game server's "Season" settings; a server whose registry entry has
// none carries empty ones.
struct ServerSeason {
  int32_t ServerId = 0;
  DBConfig Db;
  RedisConfig Cache;
};

// The game's MySQL pools, Redis pools and endpoints. Built empty and filled
// at start-up, before other tasks exist; each manager guards its own maps.
struct Pools {
  DBPoolManager dbPoolManager;
  RedisPoolManager redisPoolManager;
  GameServerLinkManager gameServerLinkManager;

  // Loads the three pool files (relative to the working directory) into
  // their managers. A file that cannot be read or parsed leaves its manager
  // without settings; start-up goes on without saying so.
  void LoadPoolFiles();
  // Makes `env` the current environment of all three managers; the Redis
  // manager builds that environment's pools.
  void SetCurrentEnvironment(const std::string& env);
  // Hands every game server's season settings to the MySQL and Redis
  // managers.
  void ApplySeasonSettings(std::span<const ServerSeason> servers);
};

}  // namespace app::admin::game::pools
