// The handlers of the roles of one game server (group "/game-server").
// Failures are code 500 with the error's text, logged on the request's
// logger; the bare-array routes refuse a body that does not bind or holds
// too few numbers with HTTP 400 {"error":"无效的请求数据"}.
#pragma once

#include "app/admin/game/areas/game_roles.h"
#include "app/admin/game/master/game_master.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct GameRoles {
  game::areas::GameRoles roles;
  master::GameMaster master;

  // GET "/listGameRoleInfo" with the query SysGetRegistListReq: a page of
  // GameRoleInfo of the season database of serverID, by RoleID, each with
  // its rights flag, the count of all the server's roles, "查询成功". No
  // serverID, or a server without a season database, is HTTP 400
  // {"error":"无效的请求数据"}.
  void GetGameRoleInfo(platform::http::Context& c) const;
  // PUT "/setGameRoleRights" with [role id, rights]: stores the flag (0
  // deletes it); data null, "处理成功".
  void SetGameRoleRights(platform::http::Context& c) const;
  // PUT "/getGameRoleDetailInfo" with [server id, role id, force]: the
  // snapshot the game server stored; when there is none or force is 1,
  // command 63014 goes first and the key is read again a second later.
  // Still none: HTTP 400 {"error":"目标用户不存在"}.
  void GetGameRoleDetailInfo(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
