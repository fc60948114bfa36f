// The handlers of the route group "/channel".
#pragma once

#include "app/admin/game/dao/channel_dao.h"
#include "platform/http/context.h"

namespace app::admin::apis {

struct SysChannel {
  game::dao::channelDao channels;

  // GET "/listAllChannel": every channel that reads (none: null), "查询成功".
  void ListAllChannel(platform::http::Context& c);
};

}  // namespace app::admin::apis
