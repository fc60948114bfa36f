#include "app/admin/apis/sys_menu.h"

#include "app/admin/service/sys_role.h"

namespace app::admin::apis {

namespace rec = platform::record;
using common::api::From;
using platform::http::Context;

namespace {
service::SysMenu menus(common::api::Api& e) { return service::SysMenu(e.Db(), e.Log()); }
}  // namespace

void SysMenu::GetMenuRole(Context& c) {
  Api e(c);
  if (e.Failed()) return;
  auto [tree, read] = menus(e).SetMenuRole(common::middleware::GetRoleKey(c));
  if (!read) return e.Error(500, "查询失败");
  e.OK(rec::to_json(tree), "");
}

void SysMenu::GetMenuTreeSelect(Context& c) {
  Api e(c);
  service::dto::SelectRole req;
  if (e.Bind(req, {From::kPath}).Failed()) return;
  auto [labels, read] = menus(e).SetLabel();
  if (!read) return e.Error(500, "查询失败");
  std::vector<int64_t> checked;
  if (req.RoleId != 0) {
    auto ids = service::SysRole(e.Db(), e.Log()).GetRoleMenuId(req.RoleId);
    if (!ids) return e.Error(500, ids.error());
    checked = std::move(*ids);
  }
  e.OK(boost::json::object{{"menus", rec::to_json(labels)}, {"checkedKeys", rec::to_json(checked)}}, "获取成功");
}

}  // namespace app::admin::apis
