#include "app/admin/service/sys_menu.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/admin/service/id_path.h"
#include "app/admin/service/sys_role.h"
#include "app/admin/service/tree.h"
#include "common/dto/search.h"

namespace app::admin::service {

namespace sql = platform::sql;
using models::MenuLabel;
using models::SysMenuApiRule;

namespace {

constexpr std::string_view kAdminRoleKey = "admin";
constexpr std::string_view kParentPathsMissing = "父级paths异常，请尝试对当前节点父级菜单进行更新操作！";

sql::Query live_menus(sql::Dialect d) { return models::SysMenu{}.NewQuery(d); }

sql::Query by_sort(sql::Query q) {
  q.Order(q.Column(q.table(), "sort")).Order(q.Column(q.table(), q.key()));
  return q;
}

sql::Query links_of(sql::Dialect d) { return sql::From<SysMenuApiRule>(d, std::string(SysMenuApiRule::kTable)); }

// The live API rows among `ids`, by key; none for an empty list.
sql::Result<std::vector<models::SysApi>> read_apis(sql::Executor& db, const std::vector<int64_t>& ids,
                                                   const platform::log::Logger& log) {
  std::vector<models::SysApi> apis;
  if (ids.empty()) return apis;
  sql::Query q = models::SysApi{}.NewQuery(db.dialect());
  q.WhereKey(ids).Order(q.Column(q.table(), q.key()));
  if (auto read = db.Find(q, apis, log); !read) return std::unexpected(read.error());
  return apis;
}

sql::Result<void> link_apis(sql::Executor& db, const models::SysMenu& menu, const platform::log::Logger& log) {
  for (const auto& api : menu.SysApi) {
    SysMenuApiRule link{menu.MenuId, api.Id};
    if (auto made = db.Create(SysMenuApiRule::kTable, link, log); !made) return made;
  }
  return {};
}

sql::Result<void> unlink_apis(sql::Executor& db, int64_t menu_id, const platform::log::Logger& log) {
  sql::Query q = links_of(db.dialect());
  q.Where(q.Column(q.table(), "sys_menu_menu_id") + " = ?", {menu_id});
  if (auto removed = db.Delete(q, log); !removed) return std::unexpected(removed.error());
  return {};
}

// The id path of a new menu: "/0/" and its key on top, else the parent's
// paths, "/" and the key; written into the menu's row.
common::service::Result<> init_paths(sql::Executor& db, const models::SysMenu& menu, const platform::log::Logger& log) {
  const std::string key = std::to_string(menu.MenuId);
  std::string paths;
  if (menu.ParentId == 0) {
    paths = "/0/" + key;
  } else {
    models::SysMenu parent;
    if (auto read = db.First(live_menus(db.dialect()).WhereKey(menu.ParentId), parent, log); !read)
      return std::unexpected(read.error().message);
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
  return common::service::KeepOnly(m, &M::MenuId, &M::MenuName, &M::Title, &M::Icon, &M::Path, &M::MenuType, &M::Action,
                                   &M::Permission, &M::ParentId, &M::NoCache, &M::Breadcrumb, &M::Component, &M::Sort,
                                   &M::Visible, &M::CreatedAt, &M::SysApi);
}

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

Result<> SysMenu::GetList(const dto::SysMenuGetPageReq& req, std::vector<models::SysMenu>& list) {
  sql::Query q = by_sort(live_menus(Orm->dialect()).Apply(common::dto::MakeCondition(req)));
  if (auto read = Orm->Find(q, list, *Log); !read) return std::unexpected(read.error().message);
  return {};
}

Result<> SysMenu::GetPage(const dto::SysMenuGetPageReq& req, std::vector<models::SysMenu>& tree) {
  std::vector<models::SysMenu> list;
  auto read = GetList(req, list);
  if (read) read = load_apis(*Orm, list);
  if (!read) {
    Log->Error("getSysMenuPage error:" + read.error());
    return read;
  }
  tree = MenuTree(list);
  return {};
}

Result<> SysMenu::load_apis(sql::Executor& db, std::vector<models::SysMenu>& menus) {
  if (menus.empty()) return {};
  std::vector<int64_t> menu_ids;
  for (const auto& m : menus) menu_ids.push_back(m.MenuId);
  std::vector<SysMenuApiRule> links;
  sql::Query lq = links_of(db.dialect());
  lq.Where(lq.Column(lq.table(), "sys_menu_menu_id") + " IN (?)", {sql::Arg(menu_ids)});
  if (auto read = db.Find(lq, links, *Log); !read) return std::unexpected(read.error().message);
  if (links.empty()) return {};

  std::unordered_map<int64_t, std::unordered_set<int64_t>> linked;
  std::vector<int64_t> api_ids;
  for (const auto& l : links) {
    linked[l.SysMenuMenuId].insert(l.SysApiId);
    api_ids.push_back(l.SysApiId);
  }
  std::sort(api_ids.begin(), api_ids.end());
  api_ids.erase(std::unique(api_ids.begin(), api_ids.end()), api_ids.end());
  auto apis = read_apis(db, api_ids, *Log);
  if (!apis) return std::unexpected(apis.error().message);
  for (auto& m : menus) {
    auto found = linked.find(m.MenuId);
    if (found == linked.end()) continue;
    for (const auto& api : *apis)
      if (found->second.contains(api.Id)) m.SysApi.push_back(api);
  }
  return {};
}

Result<std::vector<models::SysMenu>> SysMenu::GetWithApis(sql::Executor& db, const std::vector<int64_t>& ids) {
  std::vector<models::SysMenu> menus;
  if (ids.empty()) return menus;
  sql::Query q = live_menus(db.dialect());
  q.WhereKey(ids).Order(q.Column(q.table(), q.key()));
  if (auto read = db.Find(q, menus, *Log); !read) return std::unexpected(read.error().message);
  if (auto loaded = load_apis(db, menus); !loaded) return std::unexpected(loaded.error());
  return menus;
}

Result<> SysMenu::Get(int64_t id, models::SysMenu& out) {
  auto read = Orm->First(live_menus(Orm->dialect()).WhereKey(id), out, *Log);
  if (!read) {
    if (read.error().NotFound()) {
      Log->Error("GetSysMenu error:" + read.error().message);
      return std::unexpected(std::string(common::service::kNotFound));
    }
    Log->Error("db error:" + read.error().message);
    return std::unexpected(read.error().message);
  }
  std::vector<models::SysMenu> one{out};
  if (auto loaded = load_apis(*Orm, one); !loaded) {
    Log->Error("db error:" + loaded.error());
    return loaded;
  }
  out = std::move(one.front());
  out.Apis.clear();
  for (const auto& api : out.SysApi) out.Apis.push_back(api.Id);
  return {};
}

Result<> SysMenu::Insert(dto::SysMenuInsertReq& req) {
  using common::service::Failure;
  models::SysMenu menu;
  req.Generate(menu);
  // The column's default, which a create without the field would get.
  if (menu.IsFrame.empty()) menu.IsFrame.push_back('0');
  const int64_t given_key = req.MenuId;
  auto done = common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    auto apis = read_apis(tx, req.Apis, *Log);
    if (!apis) return Failure(*Log, "db error:", apis.error().message);
    menu.SysApi = std::move(*apis);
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
  std::string old_paths;
  auto lay_over = [&](sql::Executor& tx, models::SysMenu& menu) -> Result<> {
    old_paths = menu.Paths;
    auto apis = read_apis(tx, req.Apis, *Log);
    if (menu.MenuId != 0) {
      if (auto unlinked = unlink_apis(tx, menu.MenuId, *Log); !unlinked)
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
    if (!old_paths.empty())
      (void)MovePaths(tx, live_menus(tx.dialect()), "paths", old_paths + "/", old_paths, menu.Paths, menu.MenuId, false,
                      *Log);
    return {};
  };
  return common::service::Records<models::SysMenu>(*Orm, *Log).Change(req.MenuId, lay_over, move_descendants, relink);
}

Result<> SysMenu::Remove(const std::vector<int64_t>& ids) {
  return common::service::Records<models::SysMenu>(*Orm, *Log).Remove(ids);
}

std::pair<std::vector<MenuLabel>, Result<>> SysMenu::SetLabel() {
  std::vector<models::SysMenu> menus;
  sql::Query q = live_menus(Orm->dialect());
  q.Order(q.Column(q.table(), q.key()));
  auto read = Orm->Find(q, menus, *Log);
  Result<> error;
  if (!read) error = std::unexpected(read.error().message);
  return {MenuLabelTree(menus), error};
}

Result<> SysMenu::recursive_set_menu(std::vector<int64_t> keys, std::vector<models::SysMenu>& list) {
  std::unordered_set<int64_t> read(keys.begin(), keys.end());
  const std::vector<std::string> kinds = {std::string(models::kMenuDirectory), std::string(models::kMenuPage),
                                          std::string(models::kMenuButton)};
  while (!keys.empty()) {
    sql::Query q = live_menus(Orm->dialect());
    q.WhereKey(keys).Where(q.Column(q.table(), "menu_type") + " IN (?)", {sql::Arg(kinds)});
    std::vector<models::SysMenu> batch;
    if (auto found = Orm->Find(by_sort(std::move(q)), batch, *Log); !found)
      return std::unexpected(found.error().message);
    // A key is read once, so parents that loop end the walk.
    keys.clear();
    for (auto& m : batch) {
      if (m.ParentId != 0 && read.insert(m.ParentId).second) keys.push_back(m.ParentId);
      if (m.MenuType != models::kMenuButton) list.push_back(std::move(m));
    }
  }
  return {};
}

std::pair<std::vector<models::SysMenu>, Result<>> SysMenu::SetMenuRole(const std::string& role_key) {
  std::vector<models::SysMenu> list;
  Result<> role_error;
  if (role_key == kAdminRoleKey) {
    sql::Query q = live_menus(Orm->dialect());
    const std::vector<std::string> kinds = {std::string(models::kMenuDirectory), std::string(models::kMenuPage)};
    q.Where(q.Column(q.table(), "menu_type") + " IN (?)", {sql::Arg(kinds)});
    if (auto read = Orm->Find(by_sort(std::move(q)), list, *Log); !read)
      return {{}, std::unexpected(read.error().message)};
  } else {
    auto ids = SysRole(*Orm, *Log).GetRoleMenuIdByKey(role_key);
    if (!ids) role_error = std::unexpected(ids.error());
    if (ids && !ids->empty()) {
      if (auto walked = recursive_set_menu(*ids, list); !walked) return {{}, walked};
    }
    std::unordered_set<int64_t> kept;
    std::erase_if(list, [&](const models::SysMenu& m) { return !kept.insert(m.MenuId).second; });
  }
  models::SortBySort(list);
  return {MenuTree(list), role_error};
}

}  // namespace app::admin::service
