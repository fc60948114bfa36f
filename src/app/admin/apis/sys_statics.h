// The handlers of the game operations' route group "/game-server". Each
// handler is a method of this record; the group's areas (the server
// registry, notices, marquees, mail, redeem codes, mute words, item names,
// roles) each define theirs in a source file of their own.
#pragma once

#include "platform/http/context.h"

namespace app::admin::apis {

struct SysStatics {
  // The game server registry (game_server_info.h).

  // GET "/getServerList": reloads the registry; data is an object from each
  // server id (decimal text, in text order) to its name, "查询成功".
  void GetServerList(platform::http::Context& c);
  // GET "/updateClientVersion?query=<version>": sets every server's client
  // version (no "query": the empty text); data null, "修改完成", or HTTP 400
  // {"error":"修改数据库失败"}.
  void UpdateClientVersion(platform::http::Context& c);
  // GET "/getServerListAllInfo": reloads the registry; data is the list of
  // every entry with its database and cache passwords blanked, "查询成功".
  void GetServerListAllInfo(platform::http::Context& c);
  // PUT "/updateServerStatus" with [server id, status]: status 3 or 4 only;
  // data null, "修改完成". HTTP 400 for a body that does not bind or does
  // not hold exactly two numbers ("无效的请求数据"), another status
  // ("暂时仅支持维护/开放") and a failed update ("修改数据库失败").
  void UpdateServerStatus(platform::http::Context& c);

  // The item log of a role (game_role_log.cpp).

  // PUT "/getRoleLog" with a GetRoleLogReq: data {"list": entries or null,
  // "total": documents of the role's filter}, "查询成功"; a body that does not
  // bind is code 400 "请求参数错误", a failed look-up code 500 "获取角色日志失败".
  void GetRoleLog(platform::http::Context& c);
};

}  // namespace app::admin::apis
