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
}  // namespace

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

Result<std::vector<int64_t>> SysRole::linked_menu_ids(sql::Query role_query) {
  models::SysRole role;
  if (auto read = Orm->First(role_query, role, *Log); !read) return std::unexpected(read.error().message);

  // The live menus among the role's links.
  const std::string menus(models::SysMenu{}.TableName()), links(models::SysRoleMenu::kTable);
  sql::Query q = models::SysMenu{}.NewQuery(Orm->dialect());
  q.Join("JOIN " + q.Quote(links) + " ON " + q.Column(links, "menu_id") + " = " + q.Column(menus, "menu_id"))
      .Where(q.Column(links, "role_id") + " = ?", {role.RoleId})
      .Order(q.Column(menus, "menu_id"));
  std::vector<MenuKey> keys;
  if (auto read = Orm->Find(q, keys, *Log); !read) return std::unexpected(read.error().message);
  std::vector<int64_t> ids;
  ids.reserve(keys.size());
  for (const auto& k : keys) ids.push_back(k.MenuId);
  return ids;
}

}  // namespace app::admin::service
