// The handlers of the system mail (group "/game-server").
#pragma once

#include "app/admin/game/areas/player_messages.h"
#include "app/admin/game/master/game_master.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct SystemMails {
  game::areas::SystemMails mails;
  master::GameMaster master;

  // PUT "/sendSystemMail" with a ServerMail from the caller: data stored or
  // not, "发送成功"; then command 63012 with the mail's servers.
  void SendSystemMail(platform::http::Context& c) const;
  // GET "/getSystemMail": data is every mail (none: null), "查询成功".
  void GetSystemMail(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
