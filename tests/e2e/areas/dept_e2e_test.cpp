// The departments area on MariaDB and PostgreSQL: the id paths of create and
// update, the refusal of parent loops, the three trees and the department
// selection of a role.
#include <gtest/gtest.h>

#include <functional>

#include "console.h"

namespace {

using boost::json::array;
using boost::json::value;

// Checks how departments keep their place in the tree, which is stored twice: as parent_id and as
// dept_path, the chain of ids from the top. The tests build small trees through create, rearrange
// them through move or a raw PUT, and compare the stored paths with path_of. The tree routes are
// then checked against the same kind of data, as nested JSON and as labels for a role's selection.
// Ids such as 12 and 20 are chosen by the tests, so they must not collide with seeded departments
// or rows of another test.
class DeptArea : public e2e::AreaTest {
 protected:
  std::string path_of(int64_t id) {
    return db().Scalar("SELECT dept_path FROM sys_dept WHERE dept_id = " + std::to_string(id));
  }
  // Creates department `id` under `parent` through the API; its name is "D" and the id.
  value create(int64_t id, int64_t parent) {
    // Leader and a status above 0 are sent because the route refuses a department without them.
    return call("POST", "/api/v1/dept",
                R"({"deptId":)" + std::to_string(id) + R"(,"deptName":"D)" + std::to_string(id) + R"(","parentId":)" +
                    std::to_string(parent) + R"(,"leader":"L","status":2})");
  }
  // Returns "ok" or the refusal's message, so a test can compare the outcome in one line. The body
  // has no deptId: the path alone picks the row. The name is sent again as create made it, so a
  // move does not rename.
  std::string move(int64_t id, int64_t parent) {
    auto a = call("PUT", "/api/v1/dept/" + std::to_string(id),
                  R"({"deptName":"D)" + std::to_string(id) + R"(","parentId":)" + std::to_string(parent) +
                      R"(,"leader":"L","status":2})");
    return a.at("code") == 200 ? "ok" : std::string(a.at("msg").as_string());
  }
};

using e2e::Msg;

TEST_P(DeptArea, CreateComputesTheIdPathOrRefuses) {
  auto plain = call("POST", "/api/v1/dept", R"({"deptName":"Top","leader":"L","status":2})");
  EXPECT_EQ(Msg(plain), "创建成功");
  // No deptId was sent, so the answer is 0 although the row got a key; the test finds that key by
  // name.
  EXPECT_EQ(plain.at("data"), 0);
  const std::string id = db().Scalar("SELECT dept_id FROM sys_dept WHERE dept_name = 'Top'");
  EXPECT_EQ(path_of(std::stoll(id)), "/0/" + id + "/");
  // The caller is not stored as creator.
  EXPECT_EQ(db().Scalar("SELECT create_by FROM sys_dept WHERE dept_id = " + id), "0");

  struct Case {
    int64_t id, parent;
    // A path is the parent's path plus the id and a slash: 13 under 12 gives "/0/12/" + "13/".
    // Parent 999 does not exist and adds nothing, so 14 gets "14/" and its child 15 gets "14/15/".
    // The order matters, since each parent must be there before its child.
    std::string path;
  } cases[] = {{12, 0, "/0/12/"}, {13, 12, "/0/12/13/"}, {14, 999, "14/"}, {15, 14, "14/15/"}};
  for (const auto& c : cases) {
    auto a = create(c.id, c.parent);
    EXPECT_EQ(Msg(a), "创建成功") << c.id;
    EXPECT_EQ(a.at("data"), c.id);
    EXPECT_EQ(path_of(c.id), c.path) << c.id;
  }
  // A given path is overwritten.
  call("POST", "/api/v1/dept", R"({"deptId":16,"deptName":"D16","deptPath":"/9/9/","leader":"L","status":2})");
  EXPECT_EQ(path_of(16), "/0/16/");

  const int64_t rows = count("SELECT count(*) FROM sys_dept");
  struct Refusal {
    // The last case names itself as parent, which create refuses with its general failure text.
    std::string body, message;
  } refusals[] = {
      {R"({"deptName":"X","status":2})", "leader不能为空"},
      {R"({"deptName":"X","leader":"L","status":0})", "invalid parameter: Status"},
      {R"({"deptName":"X","leader":"L","status":-1})", "invalid parameter: Status"},
      {R"({"leader":"L","status":2})", "invalid parameter: DeptName"},
      {R"({"deptId":17,"deptName":"X","parentId":17,"leader":"L","status":2})", "创建失败"},
  };
  for (const auto& r : refusals) {
    auto a = call("POST", "/api/v1/dept", r.body);
    EXPECT_EQ(a.at("code"), 500) << r.body;
    EXPECT_EQ(Msg(a), r.message) << r.body;
  }
  // The count was taken after the good creates, so a refusal that still left a row behind would
  // show here.
  EXPECT_EQ(count("SELECT count(*) FROM sys_dept"), rows);
}

TEST_P(DeptArea, UpdateMovesTheSubTreeAndRefusesParentLoops) {
  create(12, 0);
  create(13, 12);
  create(16, 13);
  create(20, 0);

  // The deptId 99 in the body must be ignored in favour of the path's 12. Moving 12 under 20 has
  // to rewrite the start of every path below it: 16 goes from "/0/12/13/16/" to "/0/20/12/13/16/".
  auto moved =
      call("PUT", "/api/v1/dept/12", R"({"deptId":99,"deptName":"D12","parentId":20,"leader":"L","status":2})");
  EXPECT_EQ(Msg(moved), "更新成功");
  EXPECT_EQ(moved.at("data"), 12);
  EXPECT_EQ(path_of(12), "/0/20/12/");
  EXPECT_EQ(path_of(13), "/0/20/12/13/");
  EXPECT_EQ(path_of(16), "/0/20/12/13/16/");
  EXPECT_EQ(path_of(20), "/0/20/");
  EXPECT_EQ(count("SELECT count(*) FROM sys_dept WHERE dept_id = 99"), 0);

  const auto before = db().Rows("SELECT dept_id, parent_id, dept_path FROM sys_dept ORDER BY dept_id");
  // The department itself, its child and its grandchild: each would close a loop.
  for (int64_t parent : {12, 13, 16}) {
    EXPECT_EQ(move(12, parent), "上级部门不能是本部门或其下级部门") << parent;
  }
  // Since the move above, 16 lies below 20 through 12 and 13, so this loop spans several levels.
  EXPECT_EQ(move(20, 16), "上级部门不能是本部门或其下级部门");
  EXPECT_EQ(db().Rows("SELECT dept_id, parent_id, dept_path FROM sys_dept ORDER BY dept_id"), before);

  // Back to the top; the creator and changer stay as stored.
  db().Exec("UPDATE sys_dept SET create_by = 7, update_by = 7 WHERE dept_id = 12");
  EXPECT_EQ(move(12, 0), "ok");
  EXPECT_EQ(path_of(13), "/0/12/13/");
  // Both columns still hold the 7 written by hand, so the move touched neither.
  EXPECT_EQ(db().Rows("SELECT create_by, update_by FROM sys_dept WHERE dept_id = 12"),
            (std::vector<std::vector<std::string>>{{"7", "7"}}));

  // An absent key is created under it, with its path.
  EXPECT_EQ(move(30, 20), "ok");
  EXPECT_EQ(path_of(30), "/0/20/30/");
  EXPECT_EQ(call("PUT", "/api/v1/dept/12", R"({"deptName":"D12","status":2})").at("msg"), "leader不能为空");

  auto one = call("GET", "/api/v1/dept/12");
  EXPECT_EQ(Msg(one), "查询成功");
  // Read alone, a department has null for children, while the tree gives a leaf an empty array.
  EXPECT_TRUE(one.at("data").at("children").is_null());
  EXPECT_EQ(Msg(call("GET", "/api/v1/dept/999")), "查询失败");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dept", R"({"ids":[16]})")), "删除成功");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dept", R"({"ids":[99999]})")), "删除失败");
  EXPECT_EQ(Msg(call("GET", "/api/v1/dept/16")), "查询失败");
}

TEST_P(DeptArea, TreesAndTheRoleSelection) {
  create(12, 0);
  create(13, 12);
  create(20, 0);
  // Parent 999 does not exist, so 14 hangs under no root and must be missing from the trees below.
  create(14, 999);

  auto page = call("GET", "/api/v1/dept");
  EXPECT_EQ(Msg(page), "查询成功");
  std::string shape;
  // Writes the tree as text: each id, its children in brackets if it has some, then a space. It is
  // a std::function because the lambda has to call itself. Department 12 with child 13 becomes
  // "12[13 ] ".
  std::function<void(const value&)> walk = [&](const value& nodes) {
    for (const auto& n : nodes.as_array()) {
      shape += std::to_string(n.at("deptId").as_int64());
      const auto& kids = n.at("children");
      if (!kids.as_array().empty()) {
        shape += "[";
        walk(kids);
        shape += "]";
      }
      shape += " ";
    }
  };
  walk(page.at("data"));
  EXPECT_EQ(shape, "1 12[13 ] 20 ");
  const auto& child = page.at("data").at(1).at("children").at(0);
  EXPECT_EQ(child.at("children"), array{});
  EXPECT_EQ(child.at("deptPath"), "/0/12/13/");
  EXPECT_EQ(child.at("updatedAt"), "0001-01-01T00:00:00Z");

  // D13 matches, but its parent does not and is filtered out, so nothing is left to hang it under.
  // The search for D12 in turn finds the root without its child.
  EXPECT_EQ(call("GET", "/api/v1/dept?deptName=D13").at("data"), array{});
  auto top = call("GET", "/api/v1/dept?deptName=D12").at("data");
  ASSERT_EQ(top.as_array().size(), 1u);
  EXPECT_EQ(top.at(0).at("children"), array{});

  const value labels = boost::json::parse(
      R"([{"id":1,"label":"brandel","children":[]},{"id":12,"label":"D12","children":[{"id":13,"label":"D13","children":[]}]},{"id":20,"label":"D20","children":[]}])");
  auto tree = call("GET", "/api/v1/deptTree");
  EXPECT_EQ(tree.at("code"), 200);
  EXPECT_FALSE(tree.as_object().contains("msg"));
  EXPECT_EQ(tree.at("data"), labels);
  // Token only: another role needs no policy for it.
  EXPECT_EQ(console_->CallAs(console_->TokenOfRole("editor"), "GET", "/api/v1/deptTree").at("data"), labels);
  EXPECT_EQ(console_->CallAs(console_->TokenOfRole("editor"), "GET", "/api/v1/dept").at("code"), 403);

  db().Exec("INSERT INTO sys_role_dept (role_id, dept_id) VALUES (5, 12), (5, 13)");
  auto selected = call("GET", "/api/v1/roleDeptTreeselect/5");
  EXPECT_EQ(selected.at("code"), 200);
  EXPECT_EQ(selected.at("data").at("depts"), labels);
  // Role 5 is linked to 12 and 13, yet only 13 is reported: 12 is left out as the parent of
  // another selected department.
  EXPECT_EQ(selected.at("data").at("checkedKeys"), array{13});
  // Neither a role 0 nor a text that is no number is an error: the full tree comes with nothing
  // checked.
  for (const std::string role : {"0", "abc"}) {
    auto plain = call("GET", "/api/v1/roleDeptTreeselect/" + role);
    EXPECT_EQ(plain.at("data").at("depts"), labels) << role;
    EXPECT_EQ(plain.at("data").at("checkedKeys"), array{}) << role;
  }
  // A link to a department without a row stays a selection of its own, and
  // a deleted department still counts.
  db().Exec("INSERT INTO sys_role_dept (role_id, dept_id) VALUES (5, 777)");
  db().Exec("UPDATE sys_dept SET deleted_at = CURRENT_TIMESTAMP WHERE dept_id = 13");
  // The deleted 13 still keeps its parent 12 out of the keys. The extra parentheses stop the macro
  // from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(call("GET", "/api/v1/roleDeptTreeselect/5").at("data").at("checkedKeys"), (array{13, 777}));
}

INSTANTIATE_TEST_SUITE_P(Servers, DeptArea, ::testing::Values("mysql", "postgres"));

}  // namespace
