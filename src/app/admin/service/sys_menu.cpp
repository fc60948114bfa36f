/*
 * Serves menus as trees and keeps two things in step with each menu row: its links to APIs and its
 * id path, which spells the keys from the top down to the menu. Reads for a tree fetch a flat list
 * first and build the nodes last. Insert needs the new key before it can write links and path,
 * while Update hands its steps to Change and lets them share the old path through a local. The
 * menus of a role start from the ids SysRole gives and climb from there to their ancestors.
 */
#include "app/admin/service/sys_menu.h"

#include <unordered_set>

#include "app/admin/service/id_path.h"
#include "app/admin/service/sys_role.h"
#include "app/admin/service/tree.h"
#include "common/dto/search.h"
#include "common/service/links.h"

namespace app::admin::service {

namespace sql = platform::sql;
using models::MenuLabel;
using models::SysMenuApiRule;

namespace {

constexpr std::string_view kParentPathsMissing = "父级paths异常，请尝试对当前节点父级菜单进行更新操作！";

sql::Query live_menus(sql::Dialect d) { return models::SysMenu{}.NewQuery(d); }

// The key breaks ties, so menus with an equal sort value come in the same order on each read.
sql::Query by_sort(sql::Query q) {
  q.Order(q.Column(q.table(), "sort")).Order(q.Column(q.table(), q.key()));
  return q;
}

constexpr common::service::LinkedBy<models::SysMenu, SysMenuApiRule, models::SysApi> kMenuApis{
    &models::SysMenu::MenuId, "sys_menu_menu_id", &SysMenuApiRule::SysMenuMenuId, &SysMenuApiRule::SysApiId,
    &models::SysApi::Id};

// Links what menu.SysApi holds, not the ids of the request, so the caller fills SysApi first. An
// id for which no API row was found gets no link.
sql::Result<void> link_apis(sql::Executor& db, const models::SysMenu& menu, const platform::log::Logger& log) {
  return common::service::LinkEach<SysMenuApiRule>(db, menu.MenuId,
                                                   common::service::MembersOf(menu.SysApi, &models::SysApi::Id), log);
}

// The id path of a new menu: "/0/" and its key on top, else the parent's
// paths, "/" and the key; written into the menu's row.
common::service::Result<> init_paths(sql::Executor& db, const models::SysMenu& menu, const platform::log::Logger& log) {
  // The path ends in the menu's own key, so the row must be inserted before this runs. Menu 7 on
  // top gets "/0/7"; under menu 3 with paths "/0/3" it gets "/0/3/7". Unlike a department path, it
  // has no closing slash.
  const std::string key = std::to_string(menu.MenuId);
  std::string paths;
  if (menu.ParentId == 0) {
    paths = "/0/" + key;
  } else {
    models::SysMenu parent;
    if (auto read = db.First(live_menus(db.dialect()).WhereKey(menu.ParentId), parent, log); !read)
      return std::unexpected(read.error().message);
    // With an empty parent path menu 7 would get "/7", which does not start at the root "/0" and
    // lacks its parent's key.
    if (parent.Paths.empty()) return std::unexpected(std::string(kParentPathsMissing));
    paths = parent.Paths + "/" + key;
  }
  auto written = db.UpdateColumns(live_menus(db.dialect()).WhereKey(menu.MenuId), {{"paths", sql::Value{paths}}}, log);
  if (!written) return std::unexpected(written.error().message);
  return {};
}

// The fields a child node shows; its paths, isFrame, creator, changer and
// change time stay empty.
models::SysMenu child_of(const models::SysMenu& m) {
  using M = models::SysMenu;
  // A new field of the model stays empty in child nodes until it is listed here. SysApi is listed,
  // so children keep their API rows.
  return common::service::KeepOnly(m, &M::MenuId, &M::MenuName, &M::Title, &M::Icon, &M::Path, &M::MenuType, &M::Action,
                                   &M::Permission, &M::ParentId, &M::NoCache, &M::Breadcrumb, &M::Component, &M::Sort,
                                   &M::Visible, &M::CreatedAt, &M::SysApi);
}

// What both menu trees tell BuildTree about the links between rows. The shapes derived from it add
// how a node is made and where its children are kept.
struct MenuShape {
  static int64_t Key(const models::SysMenu& m) { return m.MenuId; }
  static int64_t Parent(const models::SysMenu& m) { return m.ParentId; }
  static bool Leaf(const models::SysMenu& m) { return m.MenuType == models::kMenuButton; }
};
struct MenuTreeShape : MenuShape {
  static models::SysMenu Top(const models::SysMenu& m) { return m; }
  static models::SysMenu Child(const models::SysMenu& m) { return child_of(m); }
  static std::vector<models::SysMenu>& Children(models::SysMenu& node) { return node.Children; }
};
struct MenuLabelShape : MenuShape {
  // The label text is the menu's Title, not its MenuName.
  static MenuLabel Top(const models::SysMenu& m) { return {m.MenuId, m.Title, {}}; }
  static MenuLabel Child(const models::SysMenu& m) { return Top(m); }
  static std::vector<MenuLabel>& Children(MenuLabel& node) { return node.Children; }
};

}  // namespace

std::vector<models::SysMenu> MenuTree(const std::vector<models::SysMenu>& list) {
  return BuildTree(list, MenuTreeShape{});
}

std::vector<MenuLabel> MenuLabelTree(const std::vector<models::SysMenu>& list) {
  return BuildTree(list, MenuLabelShape{});
}

Result<std::vector<models::SysMenu>> SysMenu::GetPage(const dto::SysMenuGetPageReq& req) {
  std::vector<models::SysMenu> list;
  sql::Query q = by_sort(live_menus(Orm->dialect()).Apply(common::dto::MakeCondition(req)));
  auto read = Orm->Find(q, list, *Log);
  // The API rows are attached to the flat list, before MenuTree copies the menus into nodes. A
  // failed list read is turned into the same result type, so both failures share the log line
  // below.
  auto loaded = read ? load_apis(*Orm, list) : Result<>(std::unexpected(read.error().message));
  if (!loaded) return common::service::Failure(*Log, "getSysMenuPage error:", loaded.error());
  return MenuTree(list);
}

// Rows are appended to SysApi, so the menus must come in with that list empty, as a fresh read
// leaves it.
Result<> SysMenu::load_apis(sql::Executor& db, std::span<models::SysMenu> menus) {
  return common::service::AttachLinked(
      db, menus, kMenuApis, [](models::SysMenu& m, const models::SysApi& api) { m.SysApi.push_back(api); }, *Log);
}

Result<std::vector<models::SysMenu>> SysMenu::GetWithApis(sql::Executor& db, const std::vector<int64_t>& ids) {
  auto menus = common::service::Among<models::SysMenu>(db, ids, *Log);
  if (!menus) return std::unexpected(menus.error().message);
  return load_apis(db, *menus).transform([&] { return std::move(*menus); });
}

Result<models::SysMenu> SysMenu::Get(int64_t id) {
  models::SysMenu out;
  // A missing menu and a failed read part here: the missing one is logged under its own prefix and
  // answered with the common not-found text, the other with the database's message.
  if (auto read = Orm->First(live_menus(Orm->dialect()).WhereKey(id), out, *Log); !read) {
    const bool missing = read.error().NotFound();
    Log->Error(std::string(missing ? "GetSysMenu error:" : "db error:") + read.error().message);
    return std::unexpected(missing ? std::string(common::service::kNotFound) : read.error().message);
  }
  if (auto loaded = load_apis(*Orm, std::span(&out, 1)); !loaded)
    return common::service::Failure(*Log, "db error:", loaded.error());
  out.Apis = common::service::MembersOf(out.SysApi, &models::SysApi::Id);
  return out;
}

Result<> SysMenu::Insert(dto::SysMenuInsertReq& req) {
  using common::service::Failure;
  models::SysMenu menu;
  req.Generate(menu);
  // The column's default, which a create without the field would get.
  if (menu.IsFrame.empty()) menu.IsFrame.push_back('0');
  // Kept because req.MenuId is overwritten before the path step and the commit, and either can
  // still fail.
  const int64_t given_key = req.MenuId;
  auto done = common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    auto apis = common::service::Among<models::SysApi>(tx, req.Apis, *Log);
    if (!apis) return Failure(*Log, "db error:", apis.error().message);
    menu.SysApi = std::move(*apis);
    // The insert comes before links and path, since both are written with the key it puts into
    // menu.MenuId.
    if (auto made = menu.Insert(tx, *Log); !made) return Failure(*Log, "db error:", made.error().message);
    if (auto linked = link_apis(tx, menu, *Log); !linked) return Failure(*Log, "db error:", linked.error().message);
    req.MenuId = menu.MenuId;
    if (auto paths = init_paths(tx, menu, *Log); !paths) return Failure(*Log, "db error:", paths.error());
    return {};
  });
  if (!done) req.MenuId = given_key;  // nothing of the new menu was kept
  return done;
}

Result<> SysMenu::Update(const dto::SysMenuUpdateReq& req) {
  using common::service::Failure;
  // Filled by lay_over before Generate overwrites menu.Paths, and read by move_descendants to find
  // the rows below the old place.
  std::string old_paths;
  auto lay_over = [&](sql::Executor& tx, models::SysMenu& menu) -> Result<> {
    old_paths = menu.Paths;
    auto apis = common::service::Among<models::SysApi>(tx, req.Apis, *Log);
    if (menu.MenuId != 0) {
      // The old links go first because relink writes the whole new set. A key of 0 means no row
      // was loaded, so there is nothing to unlink.
      if (auto unlinked = common::service::Unlink<SysMenuApiRule>(tx, "sys_menu_menu_id", menu.MenuId, *Log); !unlinked)
        return Failure(*Log, "delete policy error:", unlinked.error().message);
    }
    req.Generate(menu);
    menu.SysApi = apis ? std::move(*apis) : std::vector<models::SysApi>{};
    return {};
  };
  // The links are written even when no row was saved.
  auto relink = [&](sql::Executor& tx, models::SysMenu& menu) -> Result<> {
    if (menu.MenuId == 0) menu.MenuId = req.MenuId;
    if (auto linked = link_apis(tx, menu, *Log); !linked) return Failure(*Log, "db error:", linked.error().message);
    return {};
  };
  // The descendants follow; a row that cannot be moved keeps its paths.
  auto move_descendants = [&](sql::Executor& tx, models::SysMenu& menu) -> Result<> {
    // When menu 3 moves from "/0/3" to "/0/5/3", its child "/0/3/7" becomes "/0/5/3/7". The added
    // slash keeps menu 31 at "/0/31" out of the match. An empty old path is skipped, since the
    // prefix would then be a bare "/", with which the path of any menu begins.
    if (!old_paths.empty())
      (void)MovePaths(tx, live_menus(tx.dialect()), "paths", old_paths + "/", old_paths, menu.Paths, menu.MenuId, false,
                      *Log);
    return {};
  };
  return Change(req.MenuId, lay_over, move_descendants, relink);
}

// The rows are read by key, not by sort as in GetPage, and without their API rows.
Result<std::vector<MenuLabel>> SysMenu::SetLabel() {
  std::vector<models::SysMenu> menus;
  sql::Query q = live_menus(Orm->dialect());
  q.Order(q.Column(q.table(), q.key()));
  if (auto read = Orm->Find(q, menus, *Log); !read) return std::unexpected(read.error().message);
  return MenuLabelTree(menus);
}

// Climbs one level a round: it reads the menus of the current keys, then goes on with the parents
// not yet asked for. From button 9 (parent 4) and page 4 (parent 2), the first round lists 4 and
// asks for 2; the second lists 2, whose parent 0 ends the walk. `keys` is a copy because it serves
// as the work list.
Result<> SysMenu::recursive_set_menu(std::vector<int64_t> keys, std::vector<models::SysMenu>& list) {
  std::unordered_set<int64_t> read(keys.begin(), keys.end());
  const std::vector<std::string> kinds = {std::string(models::kMenuDirectory), std::string(models::kMenuPage),
                                          std::string(models::kMenuButton)};
  while (!keys.empty()) {
    sql::Query q = live_menus(Orm->dialect());
    // A menu of another type is neither listed nor climbed through.
    q.WhereKey(keys).Where(q.Column(q.table(), "menu_type") + " IN (?)", {sql::Arg(kinds)});
    std::vector<models::SysMenu> batch;
    if (auto found = Orm->Find(by_sort(std::move(q)), batch, *Log); !found)
      return std::unexpected(found.error().message);
    // A key is read once, so parents that loop end the walk.
    keys.clear();
    for (auto& m : batch) {
      // The parent is noted before the type is checked, so a button leads to its page although it
      // is not listed itself. It also has to be read before the move below.
      if (m.ParentId != 0 && read.insert(m.ParentId).second) keys.push_back(m.ParentId);
      if (m.MenuType != models::kMenuButton) list.push_back(std::move(m));
    }
  }
  return {};
}

Result<std::vector<models::SysMenu>> SysMenu::SetMenuRole(const std::string& role_key) {
  const auto listed = [&]() -> Result<std::vector<models::SysMenu>> {
    std::vector<models::SysMenu> list;
    // The admin role needs no menu links: its menus come straight from the menu table.
    if (role_key == kAdminRoleKey) {
      sql::Query q = live_menus(Orm->dialect());
      const std::vector<std::string> kinds = {std::string(models::kMenuDirectory), std::string(models::kMenuPage)};
      q.Where(q.Column(q.table(), "menu_type") + " IN (?)", {sql::Arg(kinds)});
      if (auto read = Orm->Find(by_sort(std::move(q)), list, *Log); !read)
        return common::service::Fault(read.error().message);
      return list;
    }
    return SysRole(*Orm, *Log)
        .GetRoleMenuIdByKey(role_key)
        .and_then([&](const std::vector<int64_t>& ids) -> Result<> {
          if (ids.empty()) return {};
          return recursive_set_menu(ids, list);
        })
        .transform([&] {
          std::unordered_set<int64_t> kept;
          // insert returns false for a key it already holds, so the first row of each menu stays,
          // and no menu can stand twice in the tree.
          std::erase_if(list, [&](const models::SysMenu& m) { return !kept.insert(m.MenuId).second; });
          return std::move(list);
        });
  };
  return listed().transform([](std::vector<models::SysMenu> list) {
    // The climb appends level by level, and each batch is sorted only within itself, so the whole
    // list is sorted again before the tree is built.
    models::SortBySort(list);
    return MenuTree(list);
  });
}

}  // namespace app::admin::service
