// The game's MySQL pools: named pools of the current environment and one
// season pool per game server. A pool is opened on its first use, without
// connecting, and kept until the process ends; later changes of the
// settings do not reach an open pool. Each pool is a GameDatabase: a game
// database that stops answering holds only the calls that need it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/admin/game/pools/configs.h"
#include "app/admin/game/pools/game_db.h"
#include "common/service/error.h"

namespace app::admin::game::pools {

using GameDB = std::shared_ptr<GameDatabase>;
using GameDBOpener = std::function<common::service::Result<GameDB>(const DBConfig&)>;

// Opens a pool on the settings, field by field (user, password, host and
// database name trimmed of white space); no connection is made until the
// first statement. Its calls count among `all` (a count of its own when
// none is given).
common::service::Result<GameDB> OpenGameDB(const DBConfig& config, std::shared_ptr<GameDbCallers> all = nullptr);

class DBPoolManager {
 public:
  // Without an opener, OpenGameDB with one count for all the manager's pools.
  explicit DBPoolManager(GameDBOpener open = {});

  // Reads the pool file; the environment it names first becomes current. A
  // read or JSON failure is returned and changes nothing.
  common::service::Result<> InitPools(const std::string& path);
  // Pools already open stay as they are.
  void SetEnv(const std::string& env);
  void SetSeasonConfig(int32_t server_id, const DBConfig& config);

  // The open pool of that name, or one opened from the current environment's
  // settings of that name; "<name> db pool not inited" without such settings.
  common::service::Result<GameDB> GetConn(std::string_view name);
  // The same for a game server's season pool; "<id> season db pool not
  // inited" when the server has no season settings or only empty ones.
  common::service::Result<GameDB> GetSeason(int32_t server_id);

  std::string CurrentEnvironment() const;

 private:
  std::shared_ptr<GameDbCallers> callers_ = std::make_shared<GameDbCallers>();
  GameDBOpener open_;
  // One lock over all maps, held for the whole look-up, open and store, so
  // that concurrent first uses open a pool once. Opening makes no
  // connection, so it is held only briefly.
  mutable std::mutex mapLock;
  std::string CurrentEnv;
  std::map<std::string, GameDB, std::less<>> PoolMap;
  std::map<int32_t, GameDB> SeasonMap;
  std::map<int32_t, DBConfig> SeasonConfigMap;
  std::map<std::string, std::map<std::string, DBConfig, std::less<>>> ConfigMap;
};

}  // namespace app::admin::game::pools
