// The menu service: the menu tree and its label tree, the menus of a role,
// and create, update and remove with the menus' id paths and API links.
//
// Other areas create menus here too (the code generator):
//   service::SysMenu s(db, log);
//   dto::SysMenuInsertReq req{...};
//   if (auto r = s.Insert(req); r) use(req.MenuId);   // the new key
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/admin/models/sys_menu.h"
#include "app/admin/service/dto/sys_menu.h"
#include "common/service/service.h"

namespace app::admin::service {

using common::service::Result;

class SysMenu : public common::service::Records<models::SysMenu> {
 public:
  using Records::Records;

  // The menus the search matches, by sort, each with its API rows, as a
  // tree: the search shows an entry only when its ancestors match too.
  Result<std::vector<models::SysMenu>> GetPage(const dto::SysMenuGetPageReq& req);
  // One menu with its API rows and their ids.
  Result<models::SysMenu> Get(int64_t id);
  // Creates the menu, its API links and its id path in one transaction, and
  // writes the new key into req.MenuId. A failure stores nothing.
  Result<> Insert(dto::SysMenuInsertReq& req);
  // Saves the menu as the request gives it (its paths included), replaces
  // its API links, and moves the paths of its descendants to the new paths.
  Result<> Update(const dto::SysMenuUpdateReq& req);
  // The label tree of every menu.
  Result<std::vector<models::MenuLabel>> SetLabel();
  // The menu tree of a role: every directory and page for "admin", else the
  // role's menus with all their ancestors, buttons left out.
  Result<std::vector<models::SysMenu>> SetMenuRole(const std::string& role_key);
  // The live menus among `ids`, by key, each with its API rows, read on
  // `db` (the request's handle or a transaction of it); none for an empty
  // list.
  Result<std::vector<models::SysMenu>> GetWithApis(platform::sql::Executor& db, const std::vector<int64_t>& ids);

 private:
  Result<> load_apis(platform::sql::Executor& db, std::span<models::SysMenu> menus);
  Result<> recursive_set_menu(std::vector<int64_t> keys, std::vector<models::SysMenu>& list);
};

// The trees of a flat list: top entries whose parent is 0 keep every field,
// children carry the fields the console draws; buttons are leaves.
std::vector<models::SysMenu> MenuTree(const std::vector<models::SysMenu>& list);
std::vector<models::MenuLabel> MenuLabelTree(const std::vector<models::SysMenu>& list);

}  // namespace app::admin::service
