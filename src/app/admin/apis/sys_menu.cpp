/*
 * Each handler hands a request to a menu service built for that request and lets Serve write the
 * answer. Errors travel inside the returned Result to the failure answer, and transform runs only
 * on success. The role selection also asks the role service and merges both results.
 */
#include "app/admin/apis/sys_menu.h"

#include "app/admin/service/sys_role.h"

namespace app::admin::apis {

namespace rec = platform::record;
using platform::http::Context;

namespace {
service::SysMenu menus(common::api::Api& e) { return service::SysMenu(e.Db(), e.Log()); }
}  // namespace

void SysMenu::GetPage(Context& c) {
  common::api::Serve(c, common::api::Bind<PageReq>{common::api::kFromQueryForm}, Answer::Fixed("查询失败"), "查询成功",
                     [](Api& e, PageReq& req) { return menus(e).GetPage(req).transform(common::api::ToJson); });
}

void SysMenu::Get(Context& c) {
  common::api::Serve(c, common::api::Bind<GetReq>{common::api::kFromPath}, Answer::Fixed("查询失败"), "查询成功",
                     [](Api& e, GetReq& req) { return menus(e).Get(req.Id).transform(common::api::ToJson); });
}

void SysMenu::Insert(Context& c) {
  // The lambda reads MenuId only after Insert has succeeded, because the key answered is the one
  // the request holds by then.
  common::api::Serve(c, common::api::kCreating<InsertReq>, Answer::Fixed("创建失败"), "创建成功",
                     [](Api& e, InsertReq& req) { return menus(e).Insert(req).transform([&] { return req.MenuId; }); });
}

void SysMenu::Update(Context& c) {
  common::api::Serve(c, common::api::kChanging<UpdateReq>, Answer::Fixed("更新失败"), "更新成功",
                     [](Api& e, UpdateReq& req) { return menus(e).Update(req).transform([&] { return req.MenuId; }); });
}

void SysMenu::GetMenuRole(Context& c) {
  // Nothing is bound: the role comes from the caller's claims, not from a parameter, so a client
  // cannot choose another role's tree here.
  common::api::Serve(c, common::api::kOpenDb, Answer::Fixed("查询失败"), "", [&](Api& e) {
    return menus(e).SetMenuRole(common::middleware::GetRoleKey(c)).transform(common::api::ToJson);
  });
}

void SysMenu::GetMenuTreeSelect(Context& c) {
  common::api::Serve(
      c, common::api::Bind<service::dto::SelectRole>{common::api::kFromPath}, Answer::ErrorText(), "获取成功",
      [](Api& e, service::dto::SelectRole& req) -> Result<boost::json::value> {
        auto labels = menus(e).SetLabel();
        // This handler sends error texts to the client as they are, so the label error is replaced
        // by a fixed text. An error of the role lookup below keeps its own text.
        if (!labels) return common::service::Fault("查询失败");
        // Role 0 skips the lookup; the default-built Result is a success with no keys, so all
        // menus come back with an empty checkedKeys.
        auto checked = req.RoleId != 0 ? service::SysRole(e.Db(), e.Log()).GetRoleMenuId(req.RoleId)
                                       : Result<std::vector<int64_t>>{};
        return checked.transform([&](const std::vector<int64_t>& keys) -> boost::json::value {
          return boost::json::object{{"menus", rec::to_json(*labels)}, {"checkedKeys", rec::to_json(keys)}};
        });
      });
}

}  // namespace app::admin::apis
