// The menus area on MariaDB and PostgreSQL: the id paths of create and
// update, the API links, the list tree, the role menu trees and the label
// selection of a role.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "console.h"

namespace {

using boost::json::array;
using boost::json::value;

class MenuArea : public e2e::AreaTest {
 protected:
  std::string paths_of(int64_t id) {
    return db().Scalar("SELECT paths FROM sys_menu WHERE menu_id = " + std::to_string(id));
  }
  void menu(int64_t id, int64_t parent, const std::string& type, const std::string& paths, int sort = 0,
            bool deleted = false) {
    const std::string title = "'m" + std::to_string(id) + "'";
    db().Exec(
        "INSERT INTO sys_menu (menu_id, menu_name, title, paths, menu_type, parent_id, no_cache, sort, visible, "
        "is_frame, create_by, update_by, created_at, updated_at, deleted_at) VALUES (" +
        std::to_string(id) + ", " + title + ", " + title + ", '" + paths + "', '" + type + "', " +
        std::to_string(parent) + ", FALSE, " + std::to_string(sort) + ", '0', '0', 1, 1, CURRENT_TIMESTAMP, " +
        "CURRENT_TIMESTAMP, " + (deleted ? "CURRENT_TIMESTAMP" : "NULL") + ")");
  }
  void apis() {
    db().Exec(
        "INSERT INTO sys_api (id, handle, title, path, action, type, created_at, updated_at) VALUES "
        "(901, 'SysPost.GetPage', '岗位列表', '/api/v1/post', 'GET', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(902, 'SysPost.Insert', '新建岗位', '/api/v1/post', 'POST', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
  }
  void role(int64_t id, const std::string& key, const std::vector<int64_t>& menus) {
    db().Exec(
        "INSERT INTO sys_role (role_id, role_name, status, role_key, role_sort, admin, data_scope, created_at, "
        "updated_at) VALUES (" +
        std::to_string(id) + ", '" + key + "', '2', '" + key + "', 1, FALSE, '1', CURRENT_TIMESTAMP, " +
        "CURRENT_TIMESTAMP)");
    for (int64_t m : menus)
      db().Exec("INSERT INTO sys_role_menu (role_id, menu_id) VALUES (" + std::to_string(id) + ", " +
                std::to_string(m) + ")");
  }
};

using e2e::Msg;

// Every node of a tree, depth first.
void flatten(const value& nodes, std::vector<const boost::json::object*>& out) {
  for (const auto& n : nodes.as_array()) {
    out.push_back(&n.as_object());
    if (const auto* kids = n.as_object().if_contains("children")) flatten(*kids, out);
  }
}
std::vector<const boost::json::object*> flat(const value& nodes) {
  std::vector<const boost::json::object*> out;
  flatten(nodes, out);
  return out;
}

TEST_P(MenuArea, CreateWritesTheIdPathAndTheApiLinksOrNothing) {
  apis();
  auto made = call("POST", "/api/v1/menu", R"({"title":"A","menuType":"M","parentId":0})");
  EXPECT_EQ(Msg(made), "创建成功");
  const int64_t top = made.at("data").as_int64();
  ASSERT_GT(top, 0);
  auto one = call("GET", "/api/v1/menu/" + std::to_string(top));
  EXPECT_EQ(Msg(one), "查询成功");
  EXPECT_EQ(one.at("data").at("paths"), value("/0/" + std::to_string(top)));
  EXPECT_EQ(one.at("data").at("isFrame"), "0");
  EXPECT_EQ(one.at("data").at("createBy"), 1);
  EXPECT_EQ(one.at("data").at("apis"), array{});

  auto child = call("POST", "/api/v1/menu",
                    R"({"title":"B","menuType":"C","parentId":)" + std::to_string(top) + R"(,"apis":[902,901]})");
  EXPECT_EQ(Msg(child), "创建成功");
  const int64_t key = child.at("data").as_int64();
  auto read = call("GET", "/api/v1/menu/" + std::to_string(key)).at("data");
  EXPECT_EQ(read.at("paths"), value("/0/" + std::to_string(top) + "/" + std::to_string(key)));
  EXPECT_EQ(read.at("apis"), (array{901, 902}));
  ASSERT_EQ(read.at("sysApi").as_array().size(), 2u);
  EXPECT_EQ(read.at("sysApi").at(0).at("handle"), "SysPost.GetPage");
  EXPECT_EQ(read.at("sysApi").at(1).at("action"), "POST");

  // A parent without paths, or none at all: nothing of the menu is kept.
  menu(950, 0, "M", "");
  const int64_t menus = count("SELECT count(*) FROM sys_menu");
  const int64_t rules = count("SELECT count(*) FROM sys_menu_api_rule");
  for (const std::string parent : {"950", "99999"}) {
    auto failed =
        call("POST", "/api/v1/menu", R"({"title":"C","menuType":"C","parentId":)" + parent + R"(,"apis":[901]})");
    EXPECT_EQ(failed.at("code"), 500) << parent;
    EXPECT_EQ(Msg(failed), "创建失败") << parent;
  }
  EXPECT_EQ(count("SELECT count(*) FROM sys_menu"), menus);
  EXPECT_EQ(count("SELECT count(*) FROM sys_menu_api_rule"), rules);

  // A body key names the new menu's key.
  auto named = call("POST", "/api/v1/menu", R"({"menuId":960,"title":"N","menuType":"M","parentId":0})");
  EXPECT_EQ(named.at("data"), 960);
  EXPECT_EQ(paths_of(960), "/0/960");
}

TEST_P(MenuArea, UpdateTakesThePathsGivenAndMovesTheDescendants) {
  apis();
  db().Exec("DELETE FROM sys_menu");
  menu(2, 0, "M", "/0/2");
  menu(3, 0, "M", "/0/3");
  menu(5, 2, "C", "/0/2/5");
  menu(7, 5, "F", "/0/2/5/7");
  menu(8, 7, "F", "/0/2/5/7/8");
  menu(50, 2, "C", "/0/2/50");
  menu(51, 2, "C", "/0/2/51");
  db().Exec("INSERT INTO sys_menu_api_rule (sys_menu_menu_id, sys_api_id) VALUES (5, 901)");

  auto moved = call("PUT", "/api/v1/menu/5",
                    R"({"menuId":6,"title":"Five","menuType":"C","parentId":3,"paths":"/0/3/5","apis":[902]})");
  EXPECT_EQ(Msg(moved), "更新成功");
  EXPECT_EQ(moved.at("data"), 5);
  EXPECT_EQ(paths_of(5), "/0/3/5");
  EXPECT_EQ(paths_of(7), "/0/3/5/7");
  EXPECT_EQ(paths_of(8), "/0/3/5/7/8");
  EXPECT_EQ(paths_of(50), "/0/2/50");
  EXPECT_EQ(paths_of(51), "/0/2/51");
  EXPECT_EQ(db().Rows("SELECT sys_api_id FROM sys_menu_api_rule WHERE sys_menu_menu_id = 5"),
            (std::vector<std::vector<std::string>>{{"902"}}));
  EXPECT_EQ(count("SELECT count(*) FROM sys_menu WHERE menu_id = 6"), 0);

  // The tree follows: 5 under 3, its button a leaf with its own button below it.
  auto tree = call("GET", "/api/v1/menu").at("data");
  std::string shape;
  for (const auto* n : flat(tree))
    shape += std::to_string(n->at("menuId").as_int64()) + (n->contains("children") ? "+ " : " ");
  EXPECT_EQ(shape, "2+ 50 51 3+ 5+ 7 ");

  // An update of a key no row has creates the menu under it.
  auto made = call("PUT", "/api/v1/menu/77", R"({"title":"New","menuType":"M","paths":"/0/77"})");
  EXPECT_EQ(Msg(made), "更新成功");
  EXPECT_EQ(paths_of(77), "/0/77");

  // Delete leaves the children and the links.
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/menu", R"({"ids":[5]})")), "删除成功");
  EXPECT_EQ(count("SELECT count(*) FROM sys_menu WHERE menu_id = 7 AND deleted_at IS NULL"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sys_menu_api_rule WHERE sys_menu_menu_id = 5"), 1);
  auto gone = call("GET", "/api/v1/menu/5");
  EXPECT_EQ(gone.at("code"), 500);
  EXPECT_EQ(Msg(gone), "查询失败");
  for (const std::string body : {R"({"ids":[99999]})", R"({"ids":[]})"})
    EXPECT_EQ(Msg(call("DELETE", "/api/v1/menu", body)), "删除失败") << body;
  // A save that fails (a title beyond its column) rolls the link changes back.
  db().Exec("INSERT INTO sys_menu_api_rule (sys_menu_menu_id, sys_api_id) VALUES (51, 902)");
  auto refused = call("PUT", "/api/v1/menu/51", R"({"title":")" + std::string(200, 'x') + R"(","apis":[901]})");
  EXPECT_EQ(Msg(refused), "更新失败");
  EXPECT_EQ(db().Rows("SELECT sys_api_id FROM sys_menu_api_rule WHERE sys_menu_menu_id = 51"),
            (std::vector<std::vector<std::string>>{{"902"}}));
  EXPECT_EQ(db().Scalar("SELECT title FROM sys_menu WHERE menu_id = 51"), "m51");
}

TEST_P(MenuArea, TheListIsATreeBySortOfEntriesWhoseAncestorsMatch) {
  auto all = call("GET", "/api/v1/menu?pageSize=1");
  EXPECT_EQ(Msg(all), "查询成功");
  ASSERT_TRUE(all.at("data").is_array()) << all;
  int64_t last_sort = -1;
  for (const auto& top : all.at("data").as_array()) {
    EXPECT_EQ(top.at("parentId"), 0);
    EXPECT_GE(top.at("sort").as_int64(), last_sort);
    last_sort = top.at("sort").as_int64();
  }
  const auto nodes = flat(all.at("data"));
  EXPECT_EQ(static_cast<int64_t>(nodes.size()), count("SELECT count(*) FROM sys_menu WHERE deleted_at IS NULL"));
  for (const auto* n : nodes) {
    if (n->at("menuType") == "F") {
      EXPECT_FALSE(n->contains("children")) << n->at("menuId");
    }
    if (n->at("parentId") != 0) {
      EXPECT_EQ(n->at("paths"), "") << n->at("menuId");
      EXPECT_EQ(n->at("updatedAt"), "0001-01-01T00:00:00Z");
    }
  }

  // 用户管理 lies under 系统管理, which does not match.
  EXPECT_EQ(call("GET", "/api/v1/menu?title=%E7%94%A8%E6%88%B7%E7%AE%A1%E7%90%86").at("data"), array{});
  auto top = call("GET", "/api/v1/menu?title=%E7%B3%BB%E7%BB%9F%E7%AE%A1%E7%90%86").at("data");
  ASSERT_EQ(top.as_array().size(), 1u) << top;
  EXPECT_FALSE(top.at(0).as_object().contains("children"));
  // The only hidden page lies in a shown directory.
  EXPECT_EQ(call("GET", "/api/v1/menu?visible=1").at("data"), array{});
  EXPECT_EQ(call("GET", "/api/v1/menu?visible=0").at("data").as_array().size(), all.at("data").as_array().size());
}

TEST_P(MenuArea, RoleMenuTreesAndTheLabelSelection) {
  auto admin = call("GET", "/api/v1/menurole");
  EXPECT_EQ(admin.at("code"), 200);
  EXPECT_FALSE(admin.as_object().contains("msg"));
  std::set<int64_t> shown;
  for (const auto* n : flat(admin.at("data"))) {
    EXPECT_NE(n->at("menuType"), "F");
    shown.insert(n->at("menuId").as_int64());
  }
  std::set<int64_t> pages;
  for (const auto& row : db().Rows("SELECT menu_id FROM sys_menu WHERE menu_type IN ('M', 'C') AND deleted_at IS NULL"))
    pages.insert(std::stoll(row[0]));
  EXPECT_EQ(shown, pages);

  menu(900, 0, "M", "/0/900", 1);
  menu(901, 900, "C", "/0/900/901");
  menu(902, 901, "F", "/0/900/901/902");
  menu(903, 0, "M", "/0/903", 0, true);
  menu(910, 911, "C", "");
  menu(911, 910, "C", "");
  role(2, "editor", {902, 903});
  role(3, "looper", {910});

  const std::string editor = console_->TokenOfRole("editor");
  auto own = console_->CallAs(editor, "GET", "/api/v1/menurole");
  ASSERT_EQ(own.at("data").as_array().size(), 1u) << own;
  EXPECT_EQ(own.at("data").at(0).at("menuId"), 900);
  ASSERT_EQ(own.at("data").at(0).at("children").as_array().size(), 1u);
  EXPECT_EQ(own.at("data").at(0).at("children").at(0).at("menuId"), 901);
  EXPECT_FALSE(own.at("data").at(0).at("children").at(0).as_object().contains("children"));

  auto looped = console_->CallAs(console_->TokenOfRole("looper"), "GET", "/api/v1/menurole");
  EXPECT_EQ(looped.at("code"), 200);
  EXPECT_EQ(looped.at("data"), array{});
  // A role no row has: the token check refuses before the tree is read.
  auto unknown = console_->CallAs(e2e::Console::TokenFor(7, "ghost", 9), "GET", "/api/v1/menurole");
  EXPECT_EQ(unknown, boost::json::parse(R"({"code":401,"msg":"signature is invalid"})"));

  auto none = call("GET", "/api/v1/roleMenuTreeselect/0");
  EXPECT_EQ(Msg(none), "获取成功");
  EXPECT_EQ(none.at("data").at("checkedKeys"), array{});
  const auto labels = flat(none.at("data").at("menus"));
  EXPECT_EQ(labels.size(), static_cast<size_t>(count("SELECT count(*) FROM sys_menu WHERE deleted_at IS NULL")) - 2);
  for (const auto* l : labels) EXPECT_FALSE(l->contains("menuId"));
  // The deleted menu's link does not count.
  EXPECT_EQ(call("GET", "/api/v1/roleMenuTreeselect/2").at("data").at("checkedKeys"), array{902});
  EXPECT_EQ(call("GET", "/api/v1/roleMenuTreeselect/999").at("code"), 500);
  EXPECT_EQ(call("GET", "/api/v1/roleMenuTreeselect/abc").at("code"), 500);
}

TEST_P(MenuArea, TheMenuRoutesNeedAPolicyButTheOwnTreeDoesNot) {
  const std::string editor = console_->TokenOfRole("editor");
  EXPECT_EQ(console_->CallAs(editor, "GET", "/api/v1/menu").at("code"), 403);
  EXPECT_EQ(console_->CallAs(editor, "POST", "/api/v1/menu", R"({"title":"x"})").at("code"), 403);
  EXPECT_EQ(console_->CallAs("", "GET", "/api/v1/menurole").at("code"), 401);
}

INSTANTIATE_TEST_SUITE_P(Servers, MenuArea, ::testing::Values("mysql", "postgres"));

}  // namespace
