#include "app/admin/apis/game_role_log.h"

#include "app/admin/apis/game_request.h"
#include "app/admin/game/dao/global_account_dao.h"
#include "app/admin/game/model/role_log.h"
#include "common/api/api.h"
#include "platform/json/record.h"

namespace app::admin::apis {

void RoleLogs::GetRoleLog(platform::http::Context& c) {
  common::api::Api e(c);
  auto req = BindJsonRecord<game::model::GetRoleLogReq>(c, NullBody::kRefused);
  if (!req) {
    e.Log().Error("GetRoleLog bind err: " + req.error());
    return e.Error(400, "请求参数错误");
  }
  auto page = game::dao::globalAccountDao::GetRoleLog(global, req->RoleID, req->StartTime, req->EndTime, req->Page);
  if (!page) {
    e.Log().Error(page.error());
    return e.Error(500, "获取角色日志失败");
  }
  boost::json::object data;
  data["list"] = platform::record::list_or_null(page->list);
  data["total"] = page->total;
  e.OK(std::move(data), "查询成功");
}

}  // namespace app::admin::apis
