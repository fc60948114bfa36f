#include "app/admin/apis/sys_menu.h"

#include "app/admin/service/dto/sys_menu.h"
#include "app/admin/service/sys_menu.h"
#include "app/admin/service/sys_role.h"
#include "common/api/api.h"
#include "common/api/crud.h"
#include "common/middleware/auth/claims.h"

namespace app::admin::apis {

namespace dto = service::dto;
namespace rec = platform::record;
using common::api::Api;
using common::api::From;
using platform::http::Context;

void SysMenu::GetPage(Context& c) {
  Api e(c);
  dto::SysMenuGetPageReq req;
  if (e.Bind(req, {From::kQuery, From::kForm}).Failed()) return;
  std::vector<models::SysMenu> tree;
  if (!service::SysMenu(e.Db(), e.Log()).GetPage(req, tree)) return e.Error(500, "查询失败");
  e.OK(rec::to_json(tree), "查询成功");
}

void SysMenu::Get(Context& c) {
  Api e(c);
  common::api::GetReq req;
  if (e.Bind(req, {From::kPath}).Failed()) return;
  models::SysMenu menu;
  if (!service::SysMenu(e.Db(), e.Log()).Get(req.Id, menu)) return e.Error(500, "查询失败");
  e.OK(rec::to_json(menu), "查询成功");
}

void SysMenu::Insert(Context& c) {
  Api e(c);
  dto::SysMenuInsertReq req;
  if (e.Bind(req, {From::kJson}).Failed()) return;
  req.CreateBy = common::middleware::GetUserId(c);
  if (!service::SysMenu(e.Db(), e.Log()).Insert(req)) return e.Error(500, "创建失败");
  e.OK(req.MenuId, "创建成功");
}

void SysMenu::Update(Context& c) {
  Api e(c);
  dto::SysMenuUpdateReq req;
  if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
  req.UpdateBy = common::middleware::GetUserId(c);
  if (!service::SysMenu(e.Db(), e.Log()).Update(req)) return e.Error(500, "更新失败");
  e.OK(req.MenuId, "更新成功");
}

void SysMenu::Delete(Context& c) {
  Api e(c);
  common::api::DeleteReq req;
  if (e.Bind(req, {From::kJson}).Failed()) return;
  if (auto removed = service::SysMenu(e.Db(), e.Log()).Remove(req.Ids); !removed) {
    e.Log().Error("RemoveSysMenu error, " + removed.error());
    return e.Error(500, "删除失败");
  }
  e.OK(rec::to_json(req.Ids), "删除成功");
}

void SysMenu::GetMenuRole(Context& c) {
  Api e(c);
  if (e.Failed()) return;
  auto [tree, read] = service::SysMenu(e.Db(), e.Log()).SetMenuRole(common::middleware::GetRoleKey(c));
  if (!read) return e.Error(500, "查询失败");
  e.OK(rec::to_json(tree), "");
}

void SysMenu::GetMenuTreeSelect(Context& c) {
  Api e(c);
  dto::SelectRole req;
  if (e.Bind(req, {From::kPath}).Failed()) return;
  auto [labels, read] = service::SysMenu(e.Db(), e.Log()).SetLabel();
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
