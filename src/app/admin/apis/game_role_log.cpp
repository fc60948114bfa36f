/*
 * Answers one page of a role's log entries within a time range. ServeGame gets the body reader,
 * the two failure answers and a lambda that asks the account DAO for the page and shapes it as
 * `list` and `total`. An error from the DAO goes back as a Fault in place of a reply.
 */
#include "app/admin/apis/game_role_log.h"

#include "app/admin/apis/game_answer.h"
#include "app/admin/game/dao/global_account_dao.h"
#include "app/admin/game/records/role_log.h"
#include "platform/json/record.h"

namespace app::admin::apis {

namespace {
constexpr FailureAnswer kUnbound = FailureAnswer::Fixed("请求参数错误").Code(400).Logged("GetRoleLog bind err: %s");
constexpr FailureAnswer kRoleLogFault = FailureAnswer::Fixed("获取角色日志失败").Logged();
auto role_log_body(const platform::http::Context& c) {
  // A body of JSON null counts as a bind failure, so the query lambda does not run on it.
  return BindJsonRecord<game::records::GetRoleLogReq>(c, NullBody::kRefused);
}
}  // namespace

void RoleLogs::GetRoleLog(platform::http::Context& c) {
  ServeGame(c, kRoleLogFault, role_log_body, kUnbound,
            [&](GameApi&, const game::records::GetRoleLogReq& req) -> Result<Reply> {
              auto page =
                  game::dao::globalAccountDao::GetRoleLog(global, req.RoleID, req.StartTime, req.EndTime, req.Page);
              if (!page) return game::areas::Fault(page.error());
              boost::json::object data;
              data["list"] = platform::record::list_or_null(page->list);
              data["total"] = page->total;
              return Reply{std::move(data), "查询成功"};
            });
}

}  // namespace app::admin::apis
