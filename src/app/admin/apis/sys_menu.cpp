#include "app/admin/apis/sys_menu.h"

#include "app/admin/service/sys_role.h"

namespace app::admin::apis {

namespace rec = platform::record;
using platform::http::Context;

namespace {
service::SysMenu menus(common::api::Api& e) { return service::SysMenu(e.Db(), e.Log()); }
}  // namespace

void SysMenu::GetMenuRole(Context& c) {
  common::api::Serve(c, common::api::kOpenDb, Answer::Fixed("查询失败"), "", [&](Api& e) {
    auto [tree, read] = menus(e).SetMenuRole(common::middleware::GetRoleKey(c));
    return common::api::AnsweredJson(read, tree);
  });
}

void SysMenu::GetMenuTreeSelect(Context& c) {
  common::api::Serve(
      c, common::api::Bind<service::dto::SelectRole>{common::api::kFromPath}, Answer::ErrorText(), "获取成功",
      [](Api& e, service::dto::SelectRole& req) -> Result<> {
        auto [labels, read] = menus(e).SetLabel();
        if (!read) return std::unexpected(std::string("查询失败"));
        auto checked = req.RoleId != 0 ? service::SysRole(e.Db(), e.Log()).GetRoleMenuId(req.RoleId)
                                       : Result<std::vector<int64_t>>{};
        if (!checked) return std::unexpected(checked.error());
        return boost::json::object{{"menus", rec::to_json(labels)}, {"checkedKeys", rec::to_json(*checked)}};
      });
}

}  // namespace app::admin::apis
