// The menu area's handlers ("/menu", "/menurole" and the frame's
// "/roleMenuTreeselect/:roleId").
#pragma once

#include "app/admin/service/dto/sys_menu.h"
#include "app/admin/service/sys_menu.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysMenu : common::api::StoredArea<SysMenu, models::SysMenu> {
  static constexpr unsigned kOwnSteps = common::api::kOwnService | common::api::kOwnGetPage | common::api::kOwnGet |
                                        common::api::kOwnInsert | common::api::kOwnUpdate;
  // DELETE "/menu": soft-deletes the menus; their children and links stay.
  using Service = service::SysMenu;
  using PageReq = service::dto::SysMenuGetPageReq;
  using InsertReq = service::dto::SysMenuInsertReq;
  using UpdateReq = service::dto::SysMenuUpdateReq;
  static constexpr common::api::Options kOptions{
      .name = "SysMenu",
      .paged = false,
      .messages = {.get = Answer::Fixed("查询失败"),
                   .insert = Answer::Fixed("创建失败"),
                   .update = Answer::Fixed("更新失败"),
                   .remove = Answer::Fixed("删除失败").Logged("RemoveSysMenu error, %s")}};

  // GET "/menu": the menu tree (a list, not a page).
  static Result<> GetPage(Api& e, PageReq& req, int64_t&) {
    std::vector<models::SysMenu> tree;
    return common::api::AnsweredJson(service::SysMenu(e.Db(), e.Log()).GetPage(req, tree), tree);
  }
  // GET "/menu/:id": one menu with its API rows and their ids.
  static Result<> Get(Api& e, GetReq& req) {
    models::SysMenu menu;
    return common::api::AnsweredJson(service::SysMenu(e.Db(), e.Log()).Get(req.Id, menu), menu);
  }
  // POST "/menu": answers the new menu's key.
  static Result<int64_t> Insert(Api& e, InsertReq& req) {
    return common::api::Answered(service::SysMenu(e.Db(), e.Log()).Insert(req), req.MenuId);
  }
  // PUT "/menu/:id": answers the path id.
  static Result<int64_t> Update(Api& e, UpdateReq& req) {
    return common::api::Answered(service::SysMenu(e.Db(), e.Log()).Update(req), req.MenuId);
  }
  // GET "/menurole": the menu tree of the caller's role.
  static void GetMenuRole(platform::http::Context& c);
  // GET "/api/v1/roleMenuTreeselect/:roleId": the label tree of all menus
  // and the menu ids of the role.
  static void GetMenuTreeSelect(platform::http::Context& c);
};

}  // namespace app::admin::apis
