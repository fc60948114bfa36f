// The roles of one game server: the list from its season database with the
// rights flags of the game's Redis pool "User", the rights flag itself, and
// the snapshot a game server stores on request. A Redis failure is logged
// on the simple logger in the game side's own form, naming the handler, the
// command and the key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/areas/result.h"
#include "app/admin/game/pools/db_pool_manager.h"
#include "app/admin/game/pools/redis_pool_manager.h"
#include "app/admin/game/records/register_data.h"
#include "app/admin/game/records/role.h"
#include "platform/log/log.h"

namespace app::admin::game::areas {

// "[Error]<handler> an error occur when use redis pool[User] <command>
// key[<key>] err=<error>" on the simple logger.
void LogRedisFailure(std::string_view handler, std::string_view command, std::string_view key, std::string_view error);

// The pool "User"; fails with its error, unlogged.
Result<std::shared_ptr<pools::RedisPool>> UserPool(pools::RedisPoolManager& redis);

// The key's integer (0 when missing); a failure is logged.
Result<int64_t> GetInt64(pools::RedisPool& pool, std::string_view handler, std::string_view command,
                         const std::string& key);

// The key `key_prefix` and `id` set to a non-zero `value` or deleted for 0;
// a failure is logged with "Set" or "Del".
Result<> ChangeFlag(pools::RedisPoolManager& redis, std::string_view handler, std::string_view key_prefix, int64_t id,
                    int64_t value);

// A page of roles and the count of all the server's roles.
struct RolePage {
  std::vector<records::GameRoleInfo> list;
  int64_t count = 0;
};

class GameRoles {
 public:
  GameRoles(pools::DBPoolManager& pools, pools::RedisPoolManager& redis) : pools_(pools), redis_(redis) {}

  // The request's page of the season database of its ServerID, by RoleID,
  // each with its rights flag. No ServerID, or a server without a season
  // database, is refused "无效的请求数据". Reads log on `log`.
  Result<RolePage> List(const records::SysGetRegistListReq& req, const platform::log::Logger& log) const;
  // Stores the role's rights flag (0 deletes it).
  Result<> SetRights(int64_t role_id, int64_t rights) const;
  // The JSON text of the snapshot the game server stored of the role. When
  // there is none or `force` is 1, `ask_game_server()` goes first and the
  // key is read again a second later; still none is refused "目标用户不存在".
  Result<std::string> Snapshot(int64_t server_id, int64_t role_id, int64_t force,
                               const std::function<void()>& ask_game_server) const;

 private:
  pools::DBPoolManager& pools_;
  pools::RedisPoolManager& redis_;
};

}  // namespace app::admin::game::areas
