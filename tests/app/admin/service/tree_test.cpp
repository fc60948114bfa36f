// The menu and department trees built from flat lists: which entries show,
// where, and with which keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/admin/service/sys_dept.h"
#include "app/admin/service/sys_menu.h"
#include "platform/json/json.h"

namespace {

namespace models = app::admin::models;
namespace service = app::admin::service;
namespace rec = platform::record;

// "1[2,3[4]]": each node's key, its children in brackets when it has any.
template <class Node, class KeyOf, class ChildrenOf>
std::string shape(const std::vector<Node>& nodes, KeyOf key, ChildrenOf children) {
  // The key and the children come through callables because the node types name them differently:
  // MenuId, DeptId or Id.
  std::string out;
  for (const auto& n : nodes) {
    // A key never prints as empty text, so out is empty only before the first node and commas fall
    // between siblings alone.
    if (!out.empty()) out += ",";
    out += std::to_string(key(n));
    // A null pointer and an empty list both print as a leaf, so the shape cannot tell them apart;
    // the JSON tests further down do.
    if (const auto* kids = children(n); kids && !kids->empty()) out += "[" + shape(*kids, key, children) + "]";
  }
  return out;
}

// Entries written as only {id, parent} get type "C", which the cases treat as able to have
// children; "F" marks a button.
struct Entry {
  int64_t id, parent;
  std::string type = "C";
};

// The title is made from the key, so entry 1 is expected as label "t1" in the JSON.
std::vector<models::SysMenu> menus(const std::vector<Entry>& entries) {
  std::vector<models::SysMenu> list;
  for (const auto& e : entries) {
    models::SysMenu m;
    m.MenuId = e.id;
    m.ParentId = e.parent;
    m.MenuType = e.type;
    m.Title = "t" + std::to_string(e.id);
    list.push_back(m);
  }
  return list;
}

// The entry's type is dropped, which is why one list can give two different trees.
std::vector<models::SysDept> depts(const std::vector<Entry>& entries) {
  std::vector<models::SysDept> list;
  for (const auto& e : entries) {
    models::SysDept d;
    d.DeptId = e.id;
    d.ParentId = e.parent;
    d.DeptName = "d" + std::to_string(e.id);
    list.push_back(d);
  }
  return list;
}

struct TreeCase {
  const char* name;
  std::vector<Entry> list;
  std::string menu_tree;  // the same for the label tree
  std::string dept_tree;  // departments know no buttons: types are ignored
};

// Parent 0 means top level. In the first case 3 comes before 2 because the list has it first. In
// the second, parent 99 is not listed, so 3 is left out and 4 goes with it. Entries 5 and 6 name
// each other and 7 names itself, so no path from the top leads to them. Under button 2 the menu
// tree drops 3, while the department tree keeps it. Key 0 is its own parent, so it would nest
// without end if it were placed again among its own children.
const TreeCase kCases[] = {
    {"children in list order, depth first",
     {{1, 0, "M"}, {3, 1}, {2, 1}, {4, 3, "F"}, {5, 0, "M"}},
     "1[3[4],2],5",
     "1[3[4],2],5"},
    {"a filtered-out parent hides its sub-tree", {{1, 0, "M"}, {2, 1}, {3, 99}, {4, 3}}, "1[2]", "1[2]"},
    {"parents that loop are never reached", {{1, 0, "M"}, {5, 6}, {6, 5}, {7, 7}}, "1", "1"},
    {"a button is a leaf, even on top",
     {{1, 0, "M"}, {2, 1, "F"}, {3, 2}, {4, 0, "F"}, {5, 4}},
     "1[2],4",
     "1[2[3]],4[5]"},
    {"a key 0 is placed once", {{0, 0, "M"}, {1, 0}}, "0[1]", "0[1]"},
    {"no top-level entry", {{2, 1}, {3, 2}}, "", ""},
};

// Each list goes through four builders; both menu builders must give menu_tree and both department
// builders dept_tree.
TEST(Trees, TableOfCases) {
  for (const auto& c : kCases) {
    auto tree = service::MenuTree(menus(c.list));
    EXPECT_EQ(shape(
                  tree, [](const auto& n) { return n.MenuId; }, [](const auto& n) { return &n.Children; }),
              c.menu_tree)
        << c.name;
    auto labels = service::MenuLabelTree(menus(c.list));
    EXPECT_EQ(shape(
                  labels, [](const auto& n) { return n.Id; }, [](const auto& n) { return &n.Children; }),
              c.menu_tree)
        << c.name;
    auto dept_labels = service::DeptLabelTree(depts(c.list));
    EXPECT_EQ(shape(
                  dept_labels, [](const auto& n) { return n.Id; }, [](const auto& n) { return &n.Children; }),
              c.dept_tree)
        << c.name;
    // Children can be unset in these records, so it is tested before its address is taken, and
    // unset becomes null for shape.
    auto records = service::DeptRecordTree(depts(c.list));
    EXPECT_EQ(shape(
                  records, [](const auto& n) { return n.DeptId; },
                  [](const auto& n) { return n.Children ? &*n.Children : nullptr; }),
              c.dept_tree)
        << c.name;
  }
}

// Comparing whole text also checks the order of keys and that none is extra, which lookups by key
// would miss.
std::string json(const boost::json::value& v) { return platform::json::serialize(v); }

TEST(Trees, MenuChildrenCarryOnlyTheirOwnFieldsAndLeavesShowNoChildren) {
  auto list = menus({{1, 0, "M"}, {2, 1}});
  // Parent and child are filled alike, so a blank field in the child was blanked by the tree and
  // not merely left unset here.
  for (auto& m : list) {
    m.Paths = "/0/" + std::to_string(m.MenuId);
    m.IsFrame = "0";
    m.CreateBy = m.UpdateBy = 1;
    m.CreatedAt = m.UpdatedAt = rec::Time::now();
    m.Path = "/p" + std::to_string(m.MenuId);
    m.SysApi.emplace_back();
    m.SysApi.back().Id = 9;
  }
  auto tree = service::MenuTree(list);
  ASSERT_EQ(tree.size(), 1u);
  const auto top = rec::to_json(tree.front()).as_object();
  EXPECT_EQ(top.at("paths"), "/0/1");
  EXPECT_EQ(top.at("isFrame"), "0");
  EXPECT_EQ(top.at("createBy"), 1);
  // The child keeps path, sysApi and createdAt, while paths, isFrame, createBy, updateBy and
  // updatedAt fall back to their zero values, though their keys still appear.
  const auto child = top.at("children").at(0).as_object();
  EXPECT_EQ(child.at("path"), "/p2");
  EXPECT_EQ(child.at("sysApi").at(0).at("id"), 9);
  EXPECT_NE(child.at("createdAt"), "0001-01-01T00:00:00Z");
  EXPECT_EQ(child.at("paths"), "");
  EXPECT_EQ(child.at("isFrame"), "");
  EXPECT_EQ(child.at("createBy"), 0);
  EXPECT_EQ(child.at("updateBy"), 0);
  EXPECT_EQ(child.at("updatedAt"), "0001-01-01T00:00:00Z");
  // A leaf has no "children" key at all, whereas RoleId and is_select appear even though nothing
  // set them.
  EXPECT_FALSE(child.contains("children"));
  EXPECT_TRUE(child.contains("RoleId"));
  EXPECT_TRUE(child.contains("is_select"));
}

TEST(Trees, MenuLabelsLeaveOutEmptyKeys) {
  auto list = menus({{1, 0, "M"}, {2, 1}});
  // With its title cleared the leaf loses the "label" key too, leaving just {"id":2}.
  list[1].Title.clear();
  EXPECT_EQ(json(rec::to_json(service::MenuLabelTree(list))), R"([{"id":1,"label":"t1","children":[{"id":2}]}])");
}

TEST(Trees, DepartmentNodesAlwaysCarryChildren) {
  auto list = depts({{1, 0}, {2, 1}});
  // Only the child is changed, since the checks below look for its createBy and updatedAt to be
  // zeroed and its createdAt to survive.
  list[1].CreateBy = list[1].UpdateBy = 5;
  list[1].UpdatedAt = list[1].CreatedAt = rec::Time::now();
  EXPECT_EQ(json(rec::to_json(service::DeptLabelTree(list))),
            R"([{"id":1,"label":"d1","children":[{"id":2,"label":"d2","children":[]}]}])");

  auto records = rec::to_json(service::DeptRecordTree(list));
  const auto child = records.at(0).at("children").at(0).as_object();
  // A department leaf holds an empty array here, where a menu leaf omits the key.
  EXPECT_EQ(child.at("children"), boost::json::array{});
  EXPECT_EQ(child.at("createBy"), 0);
  EXPECT_EQ(child.at("updatedAt"), "0001-01-01T00:00:00Z");
  EXPECT_NE(child.at("createdAt"), "0001-01-01T00:00:00Z");
  // Outside the trees a department shows "children" as null.
  EXPECT_TRUE(rec::to_json(list[0]).at("children").is_null());
}

}  // namespace
