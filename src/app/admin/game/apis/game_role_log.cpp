/*
 * Answers the item-log request of a role: the bound JSON body goes to the account logs, and the
 * page comes back as a list with its total.
 */
#include "app/admin/game/apis/game_role_log.h"

#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

namespace {
constexpr FailureAnswer kUnbound = FailureAnswer::Fixed("请求参数错误").Code(400).Logged("GetRoleLog bind err: %s");
constexpr FailureAnswer kRoleLogFault = FailureAnswer::Fixed("获取角色日志失败").Logged().RefusalsAsBadRequest();
}  // namespace

// Two failure answers are passed because an unreadable body and a failed look-up differ in code
// and text.
void RoleLogs::GetRoleLog(platform::http::Context& c) const {
  Serve(c, JsonBody<game::records::GetRoleLogReq>(NullBody::kRefused, kUnbound), kRoleLogFault, "",
        [&](Api&, const game::records::GetRoleLogReq& req) { return ListAndTotal(logs().RoleLog(req)); });
}

}  // namespace app::admin::game::apis
