// The game's MySQL pools as the area services open them, with the one log
// line of a pool that cannot be had.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app/admin/game/pools/db_pool_manager.h"
#include "common/service/error.h"
#include "platform/log/log.h"

namespace app::admin::game::areas {

// Where a game area writes its error lines: the request's logger where the
// area logs per request, else the simple levelled logger of the game side.
struct GameLog {
  const platform::log::Logger* request = nullptr;
  void Error(std::string_view line) const;
};

// The pool of the tables every game server shares: notices, mails,
// marquees, redeem codes and mute words.
inline constexpr std::string_view kSharedPool = "Shared";

// The pool `name` of the current environment; a failure is logged as
// "[Error]serverTool.GetDBPoolManager().GetConn(<name>) err=<error>".
common::service::Result<pools::GameDB> OpenPool(pools::DBPoolManager& pools, std::string_view name,
                                                const GameLog& log = {});

}  // namespace app::admin::game::areas
