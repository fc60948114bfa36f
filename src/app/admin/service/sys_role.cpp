#include "app/admin/service/sys_role.h"

namespace app::admin::service {

namespace sql = platform::sql;
using common::service::Result;

namespace {
// The key of a menu, as the link look-ups read it.
struct MenuKey {
  int64_t MenuId = 0;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(MenuKey, MenuId)};
};
// The permission text of a menu, for a role's permission list.
struct MenuPermission {
  std::string Permission;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(MenuPermission, Permission)};
};
}  // namespace

template <typename Row>
Result<std::vector<Row>> SysRole::linked_menus(sql::Query role_query) {
  models::SysRole role;
  if (auto read = Orm->First(role_query, role, *Log); !read) return std::unexpected(read.error().message);

  // The live menus among the role's links.
  const std::string menus(models::SysMenu{}.TableName()), links(models::SysRoleMenu::kTable);
  sql::Query q = models::SysMenu{}.NewQuery(Orm->dialect());
  q.Join("JOIN " + q.Quote(links) + " ON " + q.Column(links, "menu_id") + " = " + q.Column(menus, "menu_id"))
      .Where(q.Column(links, "role_id") + " = ?", {role.RoleId})
      .Order(q.Column(menus, "menu_id"));
  std::vector<Row> rows;
  if (auto read = Orm->Find(q, rows, *Log); !read) return std::unexpected(read.error().message);
  return rows;
}

Result<std::vector<int64_t>> SysRole::GetRoleMenuId(int64_t role_id) {
  sql::Query q = models::SysRole{}.NewQuery(Orm->dialect());
  q.WhereKey(role_id);
  return linked_menu_ids(std::move(q));
}

Result<std::vector<int64_t>> SysRole::GetRoleMenuIdByKey(const std::string& role_key) {
  sql::Query q = models::SysRole{}.NewQuery(Orm->dialect());
  q.Where(q.Column(q.table(), "role_key") + " = ?", {role_key});
  return linked_menu_ids(std::move(q));
}

Result<std::vector<std::string>> SysRole::GetById(int64_t role_id) {
  sql::Query q = models::SysRole{}.NewQuery(Orm->dialect());
  q.WhereKey(role_id);
  auto rows = linked_menus<MenuPermission>(std::move(q));
  if (!rows) return std::unexpected(rows.error());
  std::vector<std::string> permissions;
  permissions.reserve(rows->size());
  for (auto& row : *rows) permissions.push_back(std::move(row.Permission));
  return permissions;
}

Result<std::vector<int64_t>> SysRole::linked_menu_ids(sql::Query role_query) {
  auto keys = linked_menus<MenuKey>(std::move(role_query));
  if (!keys) return std::unexpected(keys.error());
  std::vector<int64_t> ids;
  ids.reserve(keys->size());
  for (const auto& k : *keys) ids.push_back(k.MenuId);
  return ids;
}

}  // namespace app::admin::service
