// The menu area's handlers ("/menu", "/menurole" and the frame's
// "/roleMenuTreeselect/:roleId").
#pragma once

#include "app/admin/service/dto/sys_menu.h"
#include "app/admin/service/sys_menu.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysMenu : common::api::StoredArea<SysMenu, models::SysMenu, service::SysMenu> {
  // DELETE "/menu": soft-deletes the menus; their children and links stay.
  using PageReq = service::dto::SysMenuGetPageReq;
  using InsertReq = service::dto::SysMenuInsertReq;
  using UpdateReq = service::dto::SysMenuUpdateReq;
  static constexpr common::api::Options kOptions{
      .name = "SysMenu",
      .routes = common::api::kDelete,
      .messages = {.remove = Answer::Fixed("删除失败").Logged("RemoveSysMenu error, %s")}};

  // GET "/menu": the menu tree (a list, not a page).
  static void GetPage(platform::http::Context& c);
  // GET "/menu/:id": one menu with its API rows and their ids.
  static void Get(platform::http::Context& c);
  // POST "/menu": answers the new menu's key.
  static void Insert(platform::http::Context& c);
  // PUT "/menu/:id": answers the path id.
  static void Update(platform::http::Context& c);
  // GET "/menurole": the menu tree of the caller's role.
  static void GetMenuRole(platform::http::Context& c);
  // GET "/api/v1/roleMenuTreeselect/:roleId": the label tree of all menus
  // and the menu ids of the role.
  static void GetMenuTreeSelect(platform::http::Context& c);
};

}  // namespace app::admin::apis
