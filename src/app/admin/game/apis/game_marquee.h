// The handlers of the marquees (group "/game-server"). Failures are code
// 500 with the error's text; a stored marquee or status change posts
// command 63010.
#pragma once

#include "app/admin/game/areas/player_messages.h"
#include "app/admin/game/master/game_master.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct GameMarquees {
  game::areas::Marquees marquees;
  master::GameMaster master;

  // PUT "/listSysMarquee" with the form SysGetMarqueeListReq: a page of
  // marquees by id, the count of the whole table, "查询成功".
  void ListSysMarquee(platform::http::Context& c) const;
  // PUT "/addSysMarquee" with a MarqueeInfo, created now: data null, "发送成功".
  void AddSysMarquee(platform::http::Context& c) const;
  // PUT "/updSysMarquee" with [marquee id, status, ...]: data null, "更新成功";
  // HTTP 400 {"error":"该跑马灯服务器配置异常"} for a marquee without servers.
  void UpdSysMarquee(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
