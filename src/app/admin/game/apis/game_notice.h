// The handlers of the game notices (group "/game-server"). The writes answer
// the success message with the service's flag, also when it is false, and
// then post command 9.
#pragma once

#include "app/admin/game/areas/player_messages.h"
#include "app/admin/game/master/game_master.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct GameNotices {
  game::areas::GameNotices notices;
  master::GameMaster master;

  // GET "/listGameNotice": data is every notice (a failed read: null), "查询成功".
  void GetGameNotice(platform::http::Context& c) const;
  // PUT "/createGameNotice" with a GameNotice: data stored or not, "创建成功".
  void CreateGameNotice(platform::http::Context& c) const;
  // PUT "/delGameNotice" with [notice id, ...]: data removed or not, "移除成功".
  void DelGameNotice(platform::http::Context& c) const;
  // PUT "/updateGameNoticeStatus" with [id, new, top, hot, status, ...]:
  // "ID:<id> 状态变动成功" or "ID:<id> 状态变动失败" with the flag.
  void UpdateGameNoticeStatus(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
