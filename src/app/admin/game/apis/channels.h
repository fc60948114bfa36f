// The handlers of the route group "/channel".
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/channels.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct SysChannel {
  PerRequest<game::areas::Channels> channels;

  // GET "/listAllChannel": every channel that reads (none: null), "查询成功".
  void ListAllChannel(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
