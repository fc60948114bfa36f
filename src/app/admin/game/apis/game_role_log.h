// The handler of the item log of a role (group "/game-server").
#pragma once

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/account_logs.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct RoleLogs {
  PerRequest<game::areas::AccountLogs> logs;

  // PUT "/getRoleLog" with a GetRoleLogReq: data {"list": entries or null,
  // "total": documents of the role's filter}, "查询成功"; a body that does not
  // bind is code 400 "请求参数错误", a failed look-up code 500 "获取角色日志失败".
  void GetRoleLog(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
