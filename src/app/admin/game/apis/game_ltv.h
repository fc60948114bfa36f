// The handler of the LTV payment-retention matrix (group "/game-server").
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/account_logs.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct LtvFigures {
  PerRequest<game::areas::AccountLogs> logs;

  // GET "/getLTVData": data {"list": every row in stored order or null,
  // "total": the documents counted}, "查询成功"; a failed read is code 500
  // "获取 LTV 数据失败".
  void GetLTVData(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
