#include "app/admin/service/sys_role.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

#include "app/admin/service/sys_menu.h"

namespace app::admin::service {

namespace sql = platform::sql;
namespace policy = platform::policy;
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
// The key of a department, for the links of a role.
struct DeptKey {
  int64_t DeptId = 0;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(DeptKey, DeptId)};
};

constexpr std::string_view kDbError = "db error:%s";
constexpr std::string_view kNoEngine = "no access-policy engine for this host";

sql::Query roles(sql::Dialect d) { return models::SysRole{}.NewQuery(d); }

template <class Link>
sql::Query links_of(sql::Dialect d) {
  return sql::From<Link>(d, std::string(Link::kTable));
}

// Every link of kind Link of the role `role_id`.
template <class Link>
sql::Result<void> unlink_all(sql::Executor& db, int64_t role_id, const platform::log::Logger& log) {
  sql::Query q = links_of<Link>(db.dialect());
  q.Where(q.Column(q.table(), "role_id") + " = ?", {role_id});
  if (auto removed = db.Delete(q, log); !removed) return std::unexpected(removed.error());
  return {};
}

sql::Result<void> link_menus(sql::Executor& db, int64_t role_id, const std::vector<models::SysMenu>& menus,
                             const platform::log::Logger& log) {
  for (const auto& menu : menus) {
    models::SysRoleMenu link{role_id, menu.MenuId};
    if (auto made = db.Create(models::SysRoleMenu::kTable, link, log); !made) return made;
  }
  return {};
}

// The keys of the live departments among `ids`, by key.
sql::Result<std::vector<int64_t>> live_depts(sql::Executor& db, const std::vector<int64_t>& ids,
                                             const platform::log::Logger& log) {
  std::vector<int64_t> keys;
  if (ids.empty()) return keys;
  sql::Query q = models::SysDept{}.NewQuery(db.dialect());
  q.WhereKey(ids).Order(q.Column(q.table(), q.key()));
  std::vector<DeptKey> rows;
  if (auto read = db.Find(q, rows, log); !read) return std::unexpected(read.error());
  for (const auto& r : rows) keys.push_back(r.DeptId);
  return keys;
}

// Links the role to each department; a link it has already is kept once.
sql::Result<void> link_depts(sql::Executor& db, int64_t role_id, const std::vector<int64_t>& dept_ids,
                             const platform::log::Logger& log) {
  for (int64_t dept_id : dept_ids) {
    sql::Query q = links_of<models::SysRoleDept>(db.dialect());
    q.Where(q.Column(q.table(), "role_id") + " = ?", {role_id})
        .Where(q.Column(q.table(), "dept_id") + " = ?", {dept_id});
    if (auto removed = db.Delete(q, log); !removed) return std::unexpected(removed.error());
    models::SysRoleDept link{role_id, dept_id};
    if (auto made = db.Create(models::SysRoleDept::kTable, link, log); !made) return made;
  }
  return {};
}

// The live departments a request's "sysDept" records name by their keys.
sql::Result<std::vector<int64_t>> listed_depts(sql::Executor& db, const std::vector<models::SysDept>& listed,
                                               const platform::log::Logger& log) {
  std::vector<int64_t> ids;
  for (const auto& d : listed)
    if (d.DeptId != 0) ids.push_back(d.DeptId);
  return live_depts(db, ids, log);
}

// The live roles other than `except` (0: none) whose key is `key`.
sql::Result<int64_t> holders_of(sql::Executor& db, const std::string& key, int64_t except,
                                const platform::log::Logger& log) {
  sql::Query q = roles(db.dialect());
  q.Where(q.Column(q.table(), "role_key") + " = ?", {key});
  if (except != 0) q.Where(q.Column(q.table(), q.key()) + " <> ?", {except});
  return db.Count(q, log);
}

Result<> add_rules(policy::Engine* engine, const std::string& role_key, const std::vector<models::SysMenu>& menus) {
  if (!engine) return std::unexpected(std::string(kNoEngine));
  const auto rows = PolicyRows(role_key, menus);
  if (rows.empty()) return {};
  if (auto added = engine->AddPolicies(rows); !added) return std::unexpected(added.error());
  return {};
}

}  // namespace

std::vector<policy::Rule> PolicyRows(const std::string& role_key, const std::vector<models::SysMenu>& menus) {
  std::vector<policy::Rule> rows;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& menu : menus)
    for (const auto& api : menu.SysApi)
      if (seen.emplace(api.Path, api.Action).second) rows.push_back({role_key, api.Path, api.Action});
  return rows;
}

Result<> SysRole::GetPage(const dto::SysRoleGetPageReq& req, common::dto::Pagination& paging,
                          std::vector<models::SysRole>& list, int64_t& count) {
  if (auto r = records().GetPage(common::dto::Search(req), paging, list, count); !r) return r;
  if (auto loaded = load_menus(list); !loaded) return Fail(kDbError, loaded.error());
  return {};
}

Result<> SysRole::load_menus(std::vector<models::SysRole>& list) {
  std::vector<int64_t> role_ids;
  for (auto& role : list) {
    role.SysMenu.emplace();
    role_ids.push_back(role.RoleId);
  }
  if (role_ids.empty()) return {};
  std::vector<models::SysRoleMenu> links;
  sql::Query lq = links_of<models::SysRoleMenu>(Orm->dialect());
  lq.Where(lq.Column(lq.table(), "role_id") + " IN (?)", {sql::Arg(role_ids)});
  if (auto read = Orm->Find(lq, links, *Log); !read) return std::unexpected(read.error().message);
  if (links.empty()) return {};

  std::vector<int64_t> menu_ids;
  for (const auto& l : links) menu_ids.push_back(l.MenuId);
  std::vector<models::SysMenu> menus;
  sql::Query mq = models::SysMenu{}.NewQuery(Orm->dialect());
  mq.WhereKey(menu_ids).Order(mq.Column(mq.table(), mq.key()));
  if (auto read = Orm->Find(mq, menus, *Log); !read) return std::unexpected(read.error().message);

  std::unordered_map<int64_t, std::set<int64_t>> linked;
  for (const auto& l : links) linked[l.RoleId].insert(l.MenuId);
  for (auto& role : list) {
    const auto found = linked.find(role.RoleId);
    if (found == linked.end()) continue;
    for (const auto& menu : menus)
      if (found->second.contains(menu.MenuId)) role.SysMenu->push_back(menu);
  }
  return {};
}

Result<> SysRole::Get(int64_t id, models::SysRole& out) {
  if (auto r = records().Get(id, out); !r) return r;
  auto ids = GetRoleMenuId(out.RoleId);
  if (!ids) return Fail("get menuIds error, %s", ids.error());
  out.MenuIds = std::move(*ids);
  return {};
}

Result<> SysRole::Insert(dto::SysRoleInsertReq& req, policy::Engine* engine) {
  auto menus = SysMenu(*Orm, *Log).GetWithApis(*Orm, req.MenuIds);
  if (!menus) return Fail(kDbError, menus.error());
  req.SysMenu = *menus;
  models::SysRole role;
  req.Generate(role);

  // The count and the create take turns with every other create or rename
  // to this key until the row is committed.
  auto held = common::service::UniqueGuard::Hold(role.TableName(), req.RoleKey);
  return common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    auto holders = holders_of(tx, req.RoleKey, 0, *Log);
    if (!holders) return Fail(kDbError, holders.error().message);
    if (*holders > 0) return Fail(kDbError, std::string(kRoleKeyTaken));
    if (auto made = role.Insert(tx, *Log); !made) return Fail(kDbError, made.error().message);
    if (auto linked = link_menus(tx, role.RoleId, *menus, *Log); !linked) return Fail(kDbError, linked.error().message);
    auto depts = listed_depts(tx, req.SysDept, *Log);
    if (!depts) return Fail(kDbError, depts.error().message);
    if (auto linked = link_depts(tx, role.RoleId, *depts, *Log); !linked) return Fail(kDbError, linked.error().message);
    return add_rules(engine, req.RoleKey, *menus);
  });
}

Result<> SysRole::Update(dto::SysRoleUpdateReq& req, policy::Engine* engine) {
  if (!engine) return std::unexpected(std::string(kNoEngine));
  // A rename takes turns with the creates and renames to the same key.
  std::optional<common::service::UniqueGuard::Held> held;
  if (!req.RoleKey.empty())
    held.emplace(common::service::UniqueGuard::Hold(models::SysRole{}.TableName(), req.RoleKey));

  std::string previous_key;
  std::vector<models::SysMenu> selected;
  auto lay_over = [&](sql::Executor& tx, models::SysRole& role) -> Result<> {
    previous_key = role.RoleKey;
    // Two roles of one key would share, and on the next change lose, one
    // set of rules.
    if (!req.RoleKey.empty()) {
      auto holders = holders_of(tx, req.RoleKey, req.RoleId, *Log);
      if (!holders) return Fail(kDbError, holders.error().message);
      if (*holders > 0) return Fail(kDbError, std::string(kRoleKeyTaken));
    }
    auto menus = SysMenu(*Orm, *Log).GetWithApis(tx, req.MenuIds);
    selected = menus ? std::move(*menus) : std::vector<models::SysMenu>{};
    req.SysMenu = selected;
    if (role.RoleId != 0) {
      if (auto unlinked = unlink_all<models::SysRoleMenu>(tx, role.RoleId, *Log); !unlinked)
        return Fail("delete policy error:%s", unlinked.error().message);
    }
    req.Generate(role);
    return {};
  };
  auto relink = [&](sql::Executor& tx, models::SysRole& role) -> Result<> {
    if (auto linked = link_menus(tx, role.RoleId, selected, *Log); !linked)
      return Fail(kDbError, linked.error().message);
    auto depts = listed_depts(tx, req.SysDept, *Log);
    if (!depts) return Fail(kDbError, depts.error().message);
    if (auto linked = link_depts(tx, role.RoleId, *depts, *Log); !linked) return Fail(kDbError, linked.error().message);
    if (auto removed = engine->RemoveSubject(req.RoleKey); !removed)
      return Fail("delete policy error:%s", removed.error());
    if (!previous_key.empty() && previous_key != req.RoleKey) {
      if (auto removed = engine->RemoveSubject(previous_key); !removed)
        return Fail("delete policy error:%s", removed.error());
    }
    return add_rules(engine, req.RoleKey, selected);
  };
  return records().Change(req.RoleId, lay_over, relink);
}

Result<> SysRole::Remove(const dto::SysRoleDeleteReq& req, policy::Engine* engine) {
  Result<> outcome;
  auto done = common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    models::SysRole role;
    sql::Query among = roles(tx.dialect());
    among.WhereKey(req.Ids);
    if (!tx.First(among, role, *Log)) role = models::SysRole{};

    // Without a role the delete has no key, which the record layer refuses.
    sql::Query target = roles(tx.dialect());
    if (role.RoleId != 0) {
      target.WhereKey(role.RoleId);
      if (auto unlinked = unlink_all<models::SysRoleMenu>(tx, role.RoleId, *Log); !unlinked)
        return Fail(kDbError, unlinked.error().message);
      if (auto unlinked = unlink_all<models::SysRoleDept>(tx, role.RoleId, *Log); !unlinked)
        return Fail(kDbError, unlinked.error().message);
    }
    auto removed = tx.Delete(target, *Log);
    if (!removed) return Fail(kDbError, removed.error().message);
    if (*removed == 0) {
      outcome = std::unexpected(std::string(common::service::kNoUpdate));
      return {};
    }
    // The role is gone whatever the engine says; a stale rule of its key
    // grants nothing to a role that no user can log in with.
    if (engine) (void)engine->RemoveSubject(role.RoleKey);
    return {};
  });
  if (!done) return done;
  return outcome;
}

Result<> SysRole::UpdateStatus(const dto::UpdateStatusReq& req) {
  return records().Change(req.RoleId, [&](sql::Executor&, models::SysRole& role) -> Result<> {
    req.Generate(role);
    return {};
  });
}

Result<> SysRole::UpdateDataScope(const dto::RoleDataScopeReq& req) {
  std::vector<int64_t> dept_ids;
  auto lay_over = [&](sql::Executor& tx, models::SysRole& role) -> Result<> {
    auto depts = live_depts(tx, req.DeptIds, *Log);
    dept_ids = depts ? std::move(*depts) : std::vector<int64_t>{};
    if (role.RoleId != 0) {
      if (auto unlinked = unlink_all<models::SysRoleDept>(tx, role.RoleId, *Log); !unlinked)
        return Fail("delete SysDept error:%s", unlinked.error().message);
    }
    req.Generate(role);
    return {};
  };
  return records().Change(req.RoleId, lay_over, [&](sql::Executor& tx, models::SysRole& role) -> Result<> {
    if (auto linked = link_depts(tx, role.RoleId, dept_ids, *Log); !linked)
      return Fail(kDbError, linked.error().message);
    return {};
  });
}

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
