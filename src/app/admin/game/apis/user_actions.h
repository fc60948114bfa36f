// The handlers of the user-action views (group "/sys-statics"): "query" is
// "<first day>,<last day>" (none: today); data is the list of the days'
// records (null when none), "查询成功"; a "query" without "," is code 500
// kNeedFirstAndLastDay. They read the statistics database only, so they
// take no console database handle.
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/statics_service.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct UserActions {
  PerRequest<game::areas::StaticsService> statics;

  // GET "/listUserAction": per account and day, its actions as texts.
  void GetUserAction(platform::http::Context& c) const;
  // GET "/listUserActionStatics": per day, the accounts per action column.
  void GetUserActionStatics(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
