/*
 * Keeps a role's row, its menu and department links and its rules in the policy engine in step,
 * and asks the caller object whether a change may be made. Insert and Update load the selected
 * menus with their API rows; the same rows feed the check, through RightsOfSelection, and the
 * rules, through PolicyRows, so what is checked is what is granted. Within a transaction the
 * engine is touched after the link rows, so a failed link write leaves the rules alone. Menu
 * look-ups of one role share linked_menus, and rights_of joins those links with the engine's
 * rules.
 */
#include "app/admin/service/sys_role.h"

#include <algorithm>
#include <optional>
#include <set>

#include "app/admin/service/caller.h"
#include "app/admin/service/sys_menu.h"
#include "common/service/links.h"

namespace app::admin::service {

namespace sql = platform::sql;
namespace policy = platform::policy;
using common::service::Failure;
using common::service::Result;

namespace {
// The key of a menu, as the link look-ups read it.
struct MenuKey {
  int64_t MenuId = 0;
  // The field table describes the row to the reads, so linked_menus can fill this small type in
  // place of a whole SysMenu.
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

// A format for Fail, which puts the message at %s. Failure takes the bare text in front of the
// message instead.
constexpr std::string_view kDbError = "db error:%s";
// Returned where the engine is needed and the pointer is null: adding rules, updating a role and
// reading rights. Remove does without an engine.
constexpr std::string_view kNoEngine = "no access-policy engine for this host";
constexpr common::service::LinkedBy<models::SysRole, models::SysRoleMenu, models::SysMenu> kRoleMenus{
    &models::SysRole::RoleId, "role_id", &models::SysRoleMenu::RoleId, &models::SysRoleMenu::MenuId,
    &models::SysMenu::MenuId};

sql::Query roles(sql::Dialect d) { return models::SysRole{}.NewQuery(d); }

// The keys of the live departments among `ids`, by key.
sql::Result<std::vector<int64_t>> live_depts(sql::Executor& db, const std::vector<int64_t>& ids,
                                             const platform::log::Logger& log) {
  return common::service::MembersOf(common::service::Among<models::SysDept, DeptKey>(db, ids, log), &DeptKey::DeptId);
}

// Links the role to each department; a link it has already is kept once.
Result<> link_depts(sql::Executor& db, int64_t role_id, const std::vector<int64_t>& dept_ids,
                    const platform::log::Logger& log) {
  for (int64_t dept_id : dept_ids) {
    // Deleting the pair first lets the create run whether or not the link was there. Links to
    // departments outside the list are not touched, so this adds to a role's links and does not
    // replace them.
    sql::Query q = common::service::LinksOf<models::SysRoleDept>(db.dialect());
    q.Where(q.Column(q.table(), "role_id") + " = ?", {role_id})
        .Where(q.Column(q.table(), "dept_id") + " = ?", {dept_id});
    if (auto removed = db.Delete(q, log); !removed) return Failure(log, "db error:", removed.error().message);
    models::SysRoleDept link{role_id, dept_id};
    if (auto made = db.Create(models::SysRoleDept::kTable, link, log); !made)
      return Failure(log, "db error:", made.error().message);
  }
  return {};
}

// The keys a request's "sysDept" records name.
std::vector<int64_t> listed_depts(const std::vector<models::SysDept>& listed) {
  std::vector<int64_t> ids;
  // A record sent without a key has DeptId 0 and names no department.
  for (const auto& d : listed)
    if (d.DeptId != 0) ids.push_back(d.DeptId);
  return ids;
}

// Links the role to the menus and to the live departments a request's
// "sysDept" records name by their keys.
Result<> link(sql::Executor& tx, int64_t role_id, const std::vector<models::SysMenu>& menus,
              const std::vector<models::SysDept>& listed, const platform::log::Logger& log) {
  auto linked = common::service::LinkEach<models::SysRoleMenu>(
      tx, role_id, common::service::MembersOf(menus, &models::SysMenu::MenuId), log);
  if (!linked) return Failure(log, "db error:", linked.error().message);
  // Only the keys are used from the request's records. A key without a live department drops out
  // here and is not an error.
  auto depts = live_depts(tx, listed_depts(listed), log);
  if (!depts) return Failure(log, "db error:", depts.error().message);
  return link_depts(tx, role_id, *depts, log);
}

// Refuses `key` when a live role other than `except` (0: none) holds it.
Result<> key_free(sql::Executor& db, const std::string& key, int64_t except, const platform::log::Logger& log) {
  // The count holds only while nobody else can take the key, so both callers take the turn for it
  // before they open their transaction.
  sql::Query q = roles(db.dialect());
  q.Where(q.Column(q.table(), "role_key") + " = ?", {key});
  // Without this, saving role 5 under the key it already has would count role 5 itself and be
  // refused.
  if (except != 0) q.Where(q.Column(q.table(), q.key()) + " <> ?", {except});
  auto holders = db.Count(q, log);
  if (!holders) return Failure(log, "db error:", holders.error().message);
  if (*holders > 0) return Failure(log, "db error:", std::string(kRoleKeyTaken));
  return {};
}

Result<> add_rules(policy::Engine* engine, const std::string& role_key, const std::vector<models::SysMenu>& menus) {
  if (!engine) return std::unexpected(std::string(kNoEngine));
  const auto rows = PolicyRows(role_key, menus);
  // No menus, or menus without API rows, give no rules, and the engine is not called.
  if (rows.empty()) return {};
  if (auto added = engine->AddPolicies(rows); !added) return std::unexpected(added.error());
  return {};
}

}  // namespace

// Menus may share an API, and the engine should get each rule once. If one menu has GET /x and GET
// /y and another GET /x again, two rows come out, in the order first met.
std::vector<policy::Rule> PolicyRows(const std::string& role_key, const std::vector<models::SysMenu>& menus) {
  std::vector<policy::Rule> rows;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& menu : menus)
    for (const auto& api : menu.SysApi)
      if (seen.emplace(api.Path, api.Action).second) rows.push_back({role_key, api.Path, api.Action});
  return rows;
}

bool Rights::Covers(const Rights& other) const {
  if (all) return true;
  // Rights with `all` set carry empty sets, so this must be settled before the sets are compared:
  // an empty set is included in any other, and full rights would seem covered by everyone.
  if (other.all) return false;
  if (!std::ranges::includes(menus, other.menus)) return false;
  // A rule is covered by the same path and action, or by the same path with action "*". Holding
  // ("/x", "*") covers ("/x", "GET"), but not the other way round. Paths are compared as plain
  // text.
  return std::ranges::all_of(other.rules, [&](const auto& rule) {
    return rules.contains(rule) || rules.contains({rule.first, "*"});
  });
}

// The admin key counts as full rights whatever menus are selected, so giving a role that key is
// judged as giving everything.
Rights RightsOfSelection(const std::string& role_key, const std::vector<models::SysMenu>& menus) {
  if (role_key == kAdminRoleKey) return Rights{.all = true};
  Rights out;
  for (const auto& menu : menus) out.menus.insert(menu.MenuId);
  for (const auto& rule : PolicyRows(role_key, menus)) out.rules.emplace(rule.obj, rule.act);
  return out;
}

Result<common::service::Page<models::SysRole>> SysRole::GetPage(const common::dto::Search& search,
                                                                common::dto::Pagination& paging,
                                                                const std::vector<sql::Scope>& extra) {
  using Page = common::service::Page<models::SysRole>;
  return Records::GetPage(search, paging, extra).and_then([&](Page page) -> Result<Page> {
    // Gives each role a list, so one without menus has an empty list rather than none, and the
    // callback below can dereference it.
    for (auto& role : page.list) role.SysMenu.emplace();
    auto loaded = common::service::AttachLinked(
        *Orm, page.list, kRoleMenus, [](models::SysRole& r, const models::SysMenu& m) { r.SysMenu->push_back(m); },
        *Log);
    if (!loaded) return Fail(kDbError, loaded.error());
    return page;
  });
}

Result<models::SysRole> SysRole::Get(int64_t id, const std::vector<sql::Scope>& extra) {
  return Records::Get(id, extra).and_then([&](models::SysRole role) -> Result<models::SysRole> {
    // The caller's scopes act on the first read alone. The menu ids are read only after that read
    // has found the role.
    auto ids = GetRoleMenuId(role.RoleId);
    if (!ids) return Fail("get menuIds error, %s", ids.error());
    role.MenuIds = std::move(*ids);
    return role;
  });
}

Result<> SysRole::Insert(dto::SysRoleInsertReq& req, policy::Engine* engine, Caller& caller) {
  // The API rows are needed as well as the menus, since the rights and the rules are made from
  // them. Ids without a live menu drop out.
  auto menus = SysMenu(*Orm, *Log).GetWithApis(*Orm, req.MenuIds);
  if (!menus) return Fail(kDbError, menus.error());
  if (auto may = caller.MayFillRole(RightsOfSelection(req.RoleKey, *menus)); !may) return may;
  if (!caller.Admin()) {
    // The scope is judged on the live departments, the same filter link applies when it writes
    // them.
    auto depts = live_depts(*Orm, listed_depts(req.SysDept), *Log);
    if (!depts) return Fail(kDbError, depts.error().message);
    if (auto may = caller.MayMakeDataScope(req.DataScope, std::set<int64_t>(depts->begin(), depts->end())); !may)
      return may;
  }
  req.SysMenu = *menus;
  models::SysRole role;
  req.Generate(role);

  // The count and the create take turns with every other create or rename
  // to this key until the row is committed.
  const auto held = TurnOf(role.TableName(), req.RoleKey, SharedLocker);
  // The turn is held outside the transaction, so it ends after the commit. Inside the lambda it
  // would end before, and another request could count the key as free.
  return common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    if (auto free = key_free(tx, req.RoleKey, 0, *Log); !free) return free;
    if (auto made = role.Insert(tx, *Log); !made) return Fail(kDbError, made.error().message);
    if (auto linked = link(tx, role.RoleId, *menus, req.SysDept, *Log); !linked) return linked;
    // Last in the transaction, so the row and its links are written before any rule is added, and
    // an engine error still makes the transaction fail.
    return add_rules(engine, req.RoleKey, *menus);
  });
}

// Asks about a rename and about the data scope separately, each only when the request changes it.
// The selected menus are checked later, in Update's lay_over.
Result<> SysRole::may_update(const dto::SysRoleUpdateReq& req, Caller& caller) {
  if (caller.Admin()) return {};
  // The role's rights are read before the change, which keeps its
  // transaction to the role's own rows.
  return caller.Own().and_then([&](const Rights&) -> Result<> {
    models::SysRole stored;
    auto read = Orm->First(roles(Orm->dialect()).WhereKey(req.RoleId), stored, *Log);
    // A missing role is not an error here: it counts as having no links, and the scope question
    // below is still asked.
    if (!read && !read.error().NotFound()) return Fail(kDbError, read.error().message);
    if (read && req.RoleKey != stored.RoleKey) {
      if (auto may = caller.MayChangeRole(req.RoleId); !may) return may;
    }
    // An update keeps the role's department links and adds the listed ones.
    std::set<int64_t> links;
    if (read) {
      sql::Query q = common::service::LinksOf<models::SysRoleDept>(Orm->dialect());
      q.Where(q.Column(q.table(), "role_id") + " = ?", {req.RoleId});
      std::vector<models::SysRoleDept> kept;
      if (auto found = Orm->Find(q, kept, *Log); !found) return Fail(kDbError, found.error().message);
      for (const auto& l : kept) links.insert(l.DeptId);
    }
    // The set only grows from here, so an equal size means that no department is new. With stored
    // links {2, 5}, a request listing 5 leaves the size at 2, and one listing 8 makes it 3.
    const size_t before = links.size();
    auto listed = live_depts(*Orm, listed_depts(req.SysDept), *Log);
    if (!listed) return Fail(kDbError, listed.error().message);
    links.insert(listed->begin(), listed->end());
    // A body that repeats the stored scope and links sets nothing.
    if (read && req.DataScope == stored.DataScope && links.size() == before) return {};
    // Asked with the stored and the listed links together, since that is what the role has after
    // the update.
    return caller.MaySetDataScope(req.RoleId, req.DataScope, links);
  });
}

Result<> SysRole::Update(dto::SysRoleUpdateReq& req, policy::Engine* engine, Caller& caller) {
  // Checked before anything is written, because relink uses the engine without asking again.
  if (!engine) return std::unexpected(std::string(kNoEngine));
  if (auto may = may_update(req, caller); !may) return may;
  // A rename takes turns with the creates and renames to the same key.
  const auto held =
      req.RoleKey.empty() ? std::nullopt : TurnOf(models::SysRole{}.TableName(), req.RoleKey, SharedLocker);

  // Carried from lay_over to relink: the key before the change and the menus whose links and rules
  // are to be written.
  std::string previous_key;
  std::vector<models::SysMenu> selected;
  auto lay_over = [&](sql::Executor& tx, models::SysRole& role) -> Result<> {
    // Taken before Generate lays the request over the role, after which the old key is no longer
    // at hand.
    previous_key = role.RoleKey;
    auto menus = SysMenu(*Orm, *Log).GetWithApis(tx, req.MenuIds);
    selected = menus ? std::move(*menus) : std::vector<models::SysMenu>{};
    // Checks the very rows that relink turns into links and rules, not an earlier read of them.
    if (auto may = caller.MayFillRole(RightsOfSelection(req.RoleKey, selected)); !may) return may;
    // Two roles of one key would share, and on the next change lose, one
    // set of rules.
    if (!req.RoleKey.empty()) {
      if (auto free = key_free(tx, req.RoleKey, req.RoleId, *Log); !free) return free;
    }
    req.SysMenu = selected;
    if (role.RoleId != 0) {
      // The menu links are replaced as a whole, so the old ones go first. Department links stay,
      // as link only adds to them.
      if (auto unlinked = common::service::Unlink<models::SysRoleMenu>(tx, "role_id", role.RoleId, *Log); !unlinked)
        return Fail("delete policy error:%s", unlinked.error().message);
    }
    req.Generate(role);
    return {};
  };
  auto relink = [&](sql::Executor& tx, models::SysRole& role) -> Result<> {
    if (auto linked = link(tx, role.RoleId, selected, req.SysDept, *Log); !linked) return linked;
    // Clears the key's rules before add_rules writes the new set; otherwise rules of menus no
    // longer selected would remain.
    if (auto removed = engine->RemoveSubject(req.RoleKey); !removed)
      return Fail("delete policy error:%s", removed.error());
    // After a rename from "ops" to "dev" the rules of "ops" must go too, or they would stay in the
    // engine under a key this role no longer has.
    if (!previous_key.empty() && previous_key != req.RoleKey) {
      if (auto removed = engine->RemoveSubject(previous_key); !removed)
        return Fail("delete policy error:%s", removed.error());
    }
    return add_rules(engine, req.RoleKey, selected);
  };
  return Change(req.RoleId, lay_over, relink);
}

Result<> SysRole::Remove(const dto::SysRoleDeleteReq& req, policy::Engine* engine, Caller& caller) {
  // The role the delete aims at is the one asked about, and the one removed.
  models::SysRole aimed;
  // First gives one row, so a request with several ids removes a single role.
  if (!Orm->First(roles(Orm->dialect()).WhereKey(req.Ids), aimed, *Log)) aimed = models::SysRole{};
  if (aimed.RoleId != 0) {
    if (auto may = caller.MayChangeRole(aimed.RoleId); !may) return may;
  }
  // Holds the "nothing removed" answer apart from the transaction's own result, so that answer
  // does not make the transaction fail.
  Result<> outcome;
  auto done = common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    models::SysRole role;
    sql::Query live = roles(tx.dialect());
    if (aimed.RoleId != 0)
      live.WhereKey(aimed.RoleId);
    else
      live.WhereKey(req.Ids);
    // Read again inside the transaction, by the key asked about when there is one. A role that has
    // gone since then leaves RoleId 0.
    if (!tx.First(live, role, *Log)) role = models::SysRole{};

    // Without a role the delete has no key, which the record layer refuses.
    sql::Query target = roles(tx.dialect());
    if (role.RoleId != 0) {
      target.WhereKey(role.RoleId);
      auto unlinked = common::service::Unlink<models::SysRoleMenu>(tx, "role_id", role.RoleId, *Log);
      // Runs only when the menu links were removed, so the one check below serves both steps.
      if (unlinked) unlinked = common::service::Unlink<models::SysRoleDept>(tx, "role_id", role.RoleId, *Log);
      if (!unlinked) return Fail(kDbError, unlinked.error().message);
    }
    auto removed = tx.Delete(target, *Log);
    if (!removed) return Fail(kDbError, removed.error().message);
    // The role is gone whatever the engine says; a stale rule of its key
    // grants nothing to a role that no user can log in with.
    if (*removed == 0)
      outcome = std::unexpected(std::string(common::service::kNoUpdate));
    else if (engine)
      (void)engine->RemoveSubject(role.RoleKey);
    return {};
  });
  // A failed transaction is reported first; outcome counts only when it went through.
  return done ? outcome : done;
}

Result<> SysRole::UpdateStatus(const dto::UpdateStatusReq& req, Caller& caller) {
  if (auto may = caller.MayChangeRole(req.RoleId); !may) return may;
  // Only the row is changed: the links and the engine's rules stay whatever the new status is.
  return Change(req.RoleId, [&](sql::Executor&, models::SysRole& role) -> Result<> {
    req.Generate(role);
    return {};
  });
}

Result<> SysRole::UpdateDataScope(const dto::RoleDataScopeReq& req, Caller& caller) {
  if (!caller.Admin()) {
    // These departments serve the check alone. lay_over reads them again in the transaction, and
    // that second list is the one linked.
    auto depts = live_depts(*Orm, req.DeptIds, *Log);
    if (!depts) return Fail(kDbError, depts.error().message);
    if (auto may = caller.MaySetDataScope(req.RoleId, req.DataScope, std::set<int64_t>(depts->begin(), depts->end()));
        !may)
      return may;
  }
  std::vector<int64_t> dept_ids;
  auto lay_over = [&](sql::Executor& tx, models::SysRole& role) -> Result<> {
    auto depts = live_depts(tx, req.DeptIds, *Log);
    dept_ids = depts ? std::move(*depts) : std::vector<int64_t>{};
    if (role.RoleId != 0) {
      // Here the department links are replaced, unlike in Update, where the listed ones are added
      // to those the role has.
      if (auto unlinked = common::service::Unlink<models::SysRoleDept>(tx, "role_id", role.RoleId, *Log); !unlinked)
        return Fail("delete SysDept error:%s", unlinked.error().message);
    }
    req.Generate(role);
    return {};
  };
  return Change(req.RoleId, lay_over,
                [&](sql::Executor& tx, models::SysRole& role) { return link_depts(tx, role.RoleId, dept_ids, *Log); });
}

// Reads the role first, so a role that does not exist gives an error and not an empty list. Row
// chooses what is read of each menu: its key or its permission text.
template <typename Row>
Result<std::vector<Row>> SysRole::linked_menus(const sql::Query& role_query) {
  models::SysRole role;
  if (auto read = Orm->First(role_query, role, *Log); !read) return std::unexpected(read.error().message);

  // The live menus among the role's links.
  const std::string menus(models::SysMenu{}.TableName()), links(models::SysRoleMenu::kTable);
  // The query starts from the menus and not from the links, so a link whose menu is deleted gives
  // no row.
  sql::Query q = models::SysMenu{}.NewQuery(Orm->dialect());
  q.Join("JOIN " + q.Quote(links) + " ON " + q.Column(links, "menu_id") + " = " + q.Column(menus, "menu_id"))
      .Where(q.Column(links, "role_id") + " = ?", {role.RoleId})
      .Order(q.Column(menus, "menu_id"));
  std::vector<Row> rows;
  if (auto read = Orm->Find(q, rows, *Log); !read) return std::unexpected(read.error().message);
  return rows;
}

Result<std::vector<int64_t>> SysRole::GetRoleMenuId(int64_t role_id) {
  return common::service::MembersOf(linked_menus<MenuKey>(roles(Orm->dialect()).WhereKey(role_id)), &MenuKey::MenuId);
}

Result<std::vector<int64_t>> SysRole::GetRoleMenuIdByKey(const std::string& role_key) {
  sql::Query q = roles(Orm->dialect());
  q.Where(q.Column(q.table(), "role_key") + " = ?", {role_key});
  return common::service::MembersOf(linked_menus<MenuKey>(q), &MenuKey::MenuId);
}

// Gives the permission texts of the role's live menus, in the order of the menu keys, not the role
// itself.
Result<std::vector<std::string>> SysRole::GetById(int64_t role_id) {
  auto rows = linked_menus<MenuPermission>(roles(Orm->dialect()).WhereKey(role_id));
  return common::service::MembersOf(rows, &MenuPermission::Permission);
}

// The admin key is answered before any read, so it needs neither a role row nor an engine.
Result<Rights> SysRole::RightsOfKey(const std::string& role_key, const policy::Engine* engine) {
  if (role_key == kAdminRoleKey) return Rights{.all = true};
  sql::Query q = roles(Orm->dialect());
  q.Where(q.Column(q.table(), "role_key") + " = ?", {role_key});
  return rights_of(q, role_key, engine);
}

Result<Rights> SysRole::RightsOfRole(int64_t role_id, const policy::Engine* engine) {
  // The empty key tells rights_of to take the key from the role's row.
  return rights_of(roles(Orm->dialect()).WhereKey(role_id), "", engine);
}

Result<Rights> SysRole::rights_of(const sql::Query& role_query, std::string role_key, const policy::Engine* engine) {
  if (!engine) return std::unexpected(std::string(kNoEngine));
  models::SysRole role;
  // A missing role is not an error: it has no menus, and a key given by the caller is still looked
  // up among the rules.
  if (auto read = Orm->First(role_query, role, *Log); !read && !read.error().NotFound())
    return Fail(kDbError, read.error().message);
  if (role_key.empty()) role_key = role.RoleKey;
  // Asked again here because RightsOfRole learns the key only from the row.
  if (role_key == kAdminRoleKey) return Rights{.all = true};
  Rights out;
  if (role.RoleId != 0) {
    auto menus = GetRoleMenuId(role.RoleId);
    if (!menus) return Fail(kDbError, menus.error());
    out.menus.insert(menus->begin(), menus->end());
  }
  // Without a key there is no subject to look for, so the rights end with the menus.
  if (role_key.empty()) return out;
  // The rules are those the engine holds now, not ones worked out from the role's menus as in
  // RightsOfSelection.
  for (const auto& rule : engine->Policies())
    if (rule.sub == role_key) out.rules.emplace(rule.obj, rule.act);
  return out;
}

}  // namespace app::admin::service
