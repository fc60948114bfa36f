// The handlers of the game operations' route group "/game-log": the
// operation-log query and today's dashboard.
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/dashboard_service.h"
#include "common/dto/operate_log_info_req.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct RoiStatistics {
  PerRequest<game::areas::DashboardService> dashboard;

  // PUT "/queryOperateLogs" with a SysOperateLogInfoReq: a page of
  // "operate_logs" of the request's console database, newest first (list
  // null when nothing matched; count: every row of the table), "查询成功".
  // A body that does not bind is HTTP 400 {"error":"无效的请求数据"}; a
  // failed select code 500 "数据库查询失败", another failure code 500 with
  // its text.
  void QueryOperateLogs(platform::http::Context& c) const;

  // GET "/querySimpleDailyDashboard": today's SimpleDailyDashBoard with
  // "查询成功". Reads no parameters and always succeeds: what fails below
  // it is logged and shows as zero figures.
  void QuerySimpleDailyDashboard(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
