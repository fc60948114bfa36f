// The item log of a role (PUT "/getRoleLog" of the group "/game-server").
#include "app/admin/apis/sys_statics.h"
#include "app/admin/game/dao/global_account_dao.h"
#include "app/admin/game/model/role_log.h"
#include "common/api/api.h"
#include "platform/json/record.h"

namespace app::admin::apis {

namespace {

// The body as the request record; the literal null binds to nothing.
std::expected<game::model::GetRoleLogReq, std::string> BindRoleLogReq(const std::string& body) {
  boost::system::error_code ec;
  const boost::json::value parsed = boost::json::parse(body, ec);
  if (ec) return std::unexpected(ec.message());
  if (!parsed.is_object()) return std::unexpected(std::string("the body is not an object"));
  game::model::GetRoleLogReq req;
  if (auto r = platform::record::from_json(parsed, req); !r) return std::unexpected(r.error());
  return req;
}

}  // namespace

void SysStatics::GetRoleLog(platform::http::Context& c) {
  common::api::Api e(c);
  auto req = BindRoleLogReq(c.Body());
  if (!req) {
    e.Log().Error("GetRoleLog bind err: " + req.error());
    return e.Error(400, "请求参数错误");
  }
  auto page = game::dao::globalAccountDao::GetRoleLog(req->RoleID, req->StartTime, req->EndTime, req->Page);
  if (!page) {
    e.Log().Error(page.error());
    return e.Error(500, "获取角色日志失败");
  }
  boost::json::object data;
  data["list"] = page->list.empty() ? boost::json::value(nullptr) : platform::record::to_json(page->list);
  data["total"] = page->total;
  e.OK(std::move(data), "查询成功");
}

}  // namespace app::admin::apis
