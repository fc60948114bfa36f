// The player account look-up of the route group "/game".
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/account_service.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct SysGameUser {
  PerRequest<game::areas::AccountService> accounts;

  // GET "/:userId": the player's account record of its game server with its
  // last login at UTC+8, "查询成功"; any miss is code 500 "玩家不存在".
  void Get(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
