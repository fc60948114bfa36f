// The player accounts of the game's MySQL pool "User" and the two flags per
// account that the console keeps in the game's Redis pool "User". Each step
// logs its failure on `log`, the request's logger (a Redis command's also
// on the simple logger, in the game side's form).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "app/admin/game/areas/result.h"
#include "app/admin/game/pools/db_pool_manager.h"
#include "app/admin/game/pools/redis_pool_manager.h"
#include "app/admin/game/records/register_data.h"
#include "platform/log/log.h"

namespace app::admin::game::areas {

// A page of accounts and the count of every account.
struct AccountPage {
  std::vector<records::SysRegisterData> list;
  int64_t count = 0;
};

class GameAccounts {
 public:
  // `link_changes` is taken by every change of a link: the two writes of
  // one change never interleave with those of another.
  GameAccounts(pools::DBPoolManager& pools, pools::RedisPoolManager& redis, std::mutex& link_changes)
      : pools_(pools), redis_(redis), link_changes_(link_changes) {}

  // The request's page by UID with the white-list flag and the linked
  // account; timeRange[] with two days keeps the accounts created from the
  // first midnight through the second (a day that does not read fails,
  // unlogged).
  Result<AccountPage> List(const records::SysGetRegistListReq& req, const platform::log::Logger& log) const;
  // Stores the white-list flag (0 deletes it).
  Result<> SetRights(int64_t uid, int64_t flag, const platform::log::Logger& log) const;
  // Links the account and the linked one back to it; 0 unlinks, deleting
  // the back key of the account linked before (of 0 when there was none)
  // and then the link.
  Result<> SetRob(int64_t uid, int64_t linked, const platform::log::Logger& log) const;

 private:
  pools::DBPoolManager& pools_;
  pools::RedisPoolManager& redis_;
  std::mutex& link_changes_;
};

}  // namespace app::admin::game::areas
