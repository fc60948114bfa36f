// The handlers of the game server registry (group "/game-server").
#pragma once

#include "app/admin/game/areas/server_registry.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct GameServers {
  game::areas::ServerRegistry registry;

  // GET "/getServerList": reloads the registry; data is an object from each
  // server id (decimal text, in text order) to its name, "查询成功".
  void GetServerList(platform::http::Context& c) const;
  // GET "/updateClientVersion?query=<version>": sets every server's client
  // version (no "query": the empty text); data null, "修改完成", or HTTP 400
  // {"error":"修改数据库失败"}.
  void UpdateClientVersion(platform::http::Context& c) const;
  // GET "/getServerListAllInfo": reloads the registry; data is the list of
  // every entry with its database and cache passwords blanked, "查询成功".
  void GetServerListAllInfo(platform::http::Context& c) const;
  // PUT "/updateServerStatus" with [server id, status]: status 3 or 4 only;
  // data null, "修改完成". HTTP 400 for a body that does not bind or does
  // not hold exactly two numbers ("无效的请求数据"), another status
  // ("暂时仅支持维护/开放") and a failed update ("修改数据库失败").
  void UpdateServerStatus(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
