// The roles area on MariaDB and PostgreSQL: the access policies that follow
// a role's menu selection (checked with the token of a user of that role),
// the links to menus and departments, data scopes and status, and the
// failures that must leave everything as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "console.h"
#include "wait.h"

namespace {

using boost::json::array;
using boost::json::value;
using e2e::Msg;
using namespace std::chrono_literals;

// Tests compare this with the whole parsed answer, so the spacing and member order of the literal
// do not matter. It is the answer to a token whose role is live but holds no rule for the path and
// method. A token whose role has no live row gets kNoLongerValid instead, and the tests use the
// difference to tell which of the two happened.
constexpr const char* kRefused = R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})";
// A token of a role that no live row has any more.
using e2e::kNoLongerValid;

// Changes go in through the HTTP API, and the helpers then read the tables directly, so an answer
// that claims success or refusal is checked against the rows. Requests sent with `as` add a third
// view, what the running policy engine lets through. The later fixtures derive from this one and
// reuse its seed and helpers.
class RoleArea : public e2e::AreaTest {
 protected:
  // Menus 801 and 802 both lead to GET /api/v1/post (802 through two API
  // rows of that path and method), 803 to POST /api/v1/post, 804 to no API
  // row; departments 11 and 12 below the seeded one, 13 deleted.
  void SetUp() override {
    AreaTest::SetUp();
    Seed();
  }
  // Kept apart from SetUp because RoleRights and RoleAcrossInstances start the server with
  // settings of their own and then seed the same rows. It needs a started server and must run once
  // per test, since the ids are fixed.
  void Seed() {
    // Rows 901 and 903 differ in id and title but share path and method. Menu 802 links both,
    // which makes it the case where two API rows must end as one rule.
    db().Exec(
        "INSERT INTO sys_api (id, handle, title, path, action, type, created_at, updated_at) VALUES "
        "(901, 'SysPost.GetPage', 'posts', '/api/v1/post', 'GET', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(902, 'SysPost.Insert', 'new post', '/api/v1/post', 'POST', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(903, 'SysPost.GetPage', 'posts again', '/api/v1/post', 'GET', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    // Name, path and permission are built from the id, so menu 802 carries "perm:802", which the
    // list test reads back.
    for (int id : {801, 802, 803, 804}) {
      const std::string key = std::to_string(id);
      db().Exec(
          "INSERT INTO sys_menu (menu_id, menu_name, title, paths, menu_type, permission, parent_id, no_cache, sort, "
          "visible, is_frame, create_by, update_by, created_at, updated_at) VALUES (" +
          key + ", 'm" + key + "', 'm" + key + "', '/0/" + key + "', 'C', 'perm:" + key +
          "', 0, FALSE, 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    }
    // Menu 804 is left out on purpose: a role that selects it gets a link row but no access rule.
    // Menus 801 and 802 overlap on API row 901, so selecting both must still give a single GET
    // rule.
    db().Exec(
        "INSERT INTO sys_menu_api_rule (sys_menu_menu_id, sys_api_id) VALUES (801, 901), (802, 901), (802, 903), "
        "(803, 902)");
    // Department 13 has a row but a deletion time, so it tells "no such row" (777 or 999 in the
    // tests) from "row there, but not live". Neither kind may be linked to a role.
    db().Exec(
        "INSERT INTO sys_dept (dept_id, parent_id, dept_path, dept_name, sort, leader, phone, email, status, "
        "create_by, update_by, created_at, updated_at, deleted_at) VALUES "
        "(11, 1, '/0/1/11/', 'ops', 1, 'a', '', '', 2, 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, NULL), "
        "(12, 1, '/0/1/12/', 'dev', 2, 'b', '', '', 2, 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, NULL), "
        "(13, 1, '/0/1/13/', 'gone', 3, 'c', '', '', 2, 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, "
        "CURRENT_TIMESTAMP)");
  }

  // The rules of `key` as "path method", and all rules as "key path method".
  std::set<std::string> rules_of(const std::string& key) {
    // Being a set, this hides a rule stored twice. Where the number of stored rows matters, the
    // tests use all_rules, which keeps duplicates.
    std::set<std::string> out;
    for (const auto& r : db().Rows("SELECT v1, v2 FROM sys_casbin_rule WHERE ptype = 'p' AND v0 = '" + key + "'"))
      out.insert(r.at(0) + " " + r.at(1));
    return out;
  }
  // A multiset of the four joined columns, policy type first, for example "p editor /api/v1/post
  // GET". A rule written twice makes it differ from the expected value, and so does a stray rule
  // of a key the test did not think of.
  std::multiset<std::string> all_rules() {
    std::multiset<std::string> out;
    for (const auto& r : db().Rows("SELECT ptype, v0, v1, v2 FROM sys_casbin_rule"))
      out.insert(r.at(0) + " " + r.at(1) + " " + r.at(2) + " " + r.at(3));
    return out;
  }
  // The ids linked to role `id` in a link table, ascending.
  std::vector<std::string> linked(const std::string& table, const std::string& column, int64_t id) {
    // Ids come back as text and in order, so a test can compare them with a literal list. A role
    // without links gives an empty vector, the same as a role that does not exist.
    std::vector<std::string> out;
    for (const auto& r : db().Rows("SELECT " + column + " FROM " + table + " WHERE role_id = " + std::to_string(id) +
                                   " ORDER BY " + column))
      out.push_back(r.at(0));
    return out;
  }
  // What a role change must not touch: every department row.
  std::string depts() {
    // The deletion time is reduced to 1 for live and 0 for deleted, so the text changes when a
    // department is revived, renamed, moved, added or given another leader.
    std::string out;
    for (const auto& r : db().Rows("SELECT dept_id, dept_name, dept_path, leader, CASE WHEN deleted_at IS NULL THEN 1 "
                                   "ELSE 0 END FROM sys_dept ORDER BY dept_id"))
      for (const auto& c : r) out += c + "|";
    return out;
  }
  // A role row as text, for "nothing changed".
  std::string role_row(int64_t id) {
    // Five cells, each followed by "|": name, key, status, data scope, and 1 for live or 0 for
    // deleted. "E2|ed2||3|1|" is a live role with an empty status and scope 3. Deleted rows are
    // read too and end in "0|"; an id without a row gives the empty string.
    std::string out;
    for (const auto& r : db().Rows("SELECT role_name, role_key, status, data_scope, CASE WHEN deleted_at IS NULL THEN "
                                   "1 ELSE 0 END FROM sys_role "
                                   "WHERE role_id = " +
                                   std::to_string(id)))
      for (const auto& c : r) out += c + "|";
    return out;
  }
  // Creates a role and answers its key.
  int64_t create(const std::string& body) {
    // EXPECT is used because a gtest ASSERT can only stand in a function returning void, and this
    // one returns the id. The id is looked up by key, since the answer's data is 0 when the body
    // names no roleId. The filter on deleted_at matters because a deleted role keeps its key in
    // its row.
    auto made = call("POST", "/api/v1/role", body);
    EXPECT_EQ(Msg(made), "创建成功") << made;
    const value sent = boost::json::parse(body);
    return count("SELECT role_id FROM sys_role WHERE deleted_at IS NULL AND role_key = '" +
                 std::string(sent.at("roleKey").as_string()) + "'");
  }
  // With kLeave a test may ask with a key that no live role has, and then expects kNoLongerValid.
  // That is how the tests look at a key before its role is created and after it is renamed or
  // deleted.
  value as(const std::string& role_key, const std::string& method, const std::string& target,
           const std::string& body = {}) {
    return console_->CallAs(console_->TokenOfRole(role_key, e2e::Console::MissingRole::kLeave), method, target, body);
  }
};

// Follows one creation from the answer to the role row, the menu links, the rules and finally a
// request that those rules let through. After that come taken keys, roles that end without rules,
// and a key chosen by the caller.
TEST_P(RoleArea, CreateTurnsTheSelectedMenusIntoRulesAtOnce) {
  // Taken before the role exists, so that the 200 further down can only come from the creation.
  EXPECT_EQ(as("editor", "GET", "/api/v1/post"), boost::json::parse(kNoLongerValid));

  auto made = call("POST", "/api/v1/role", R"({"roleName":"E","roleKey":"editor","menuIds":[801,802]})");
  EXPECT_EQ(made.at("code"), 200);
  EXPECT_EQ(Msg(made), "创建成功");
  // The answer's data repeats the key sent in the body, and this body has none, hence 0. The
  // generated id has to be read from the table; with "roleId":40 near the end of the test the
  // answer is 40.
  EXPECT_EQ(made.at("data"), 0);
  const int64_t id = count("SELECT role_id FROM sys_role WHERE role_key = 'editor'");
  // The body has no status, and the row is created with "2". The "viewer" role below sends "1" and
  // keeps it, so the default fills in only a missing value.
  EXPECT_EQ(scalar("SELECT status FROM sys_role WHERE role_id = " + std::to_string(id)), "2");
  EXPECT_EQ(scalar("SELECT create_by FROM sys_role WHERE role_id = " + std::to_string(id)), "0");
  EXPECT_EQ(linked("sys_role_menu", "menu_id", id), (std::vector<std::string>{"801", "802"}));
  // Two menus and two API rows of one path and method make one rule.
  EXPECT_EQ(all_rules(), (std::multiset<std::string>{"p editor /api/v1/post GET"}));

  // The engine holds it without a restart.
  auto page = as("editor", "GET", "/api/v1/post");
  EXPECT_EQ(page.at("code"), 200) << page;
  EXPECT_EQ(Msg(page), "查询成功");
  // The role's one rule is for GET, so another method on the same path is refused. The answer is
  // kRefused and not kNoLongerValid, because the role itself is live.
  EXPECT_EQ(as("editor", "DELETE", "/api/v1/post", R"({"ids":[1]})"), boost::json::parse(kRefused));

  // The key is taken; the same key of another case on MariaDB too.
  for (const char* key : {"editor", postgres() ? "editor" : "EDITOR"}) {
    // Menu 803 is selected here because it would add a POST rule. If a refused creation left
    // anything behind, the check of all rules after the loop would show it. On PostgreSQL the loop
    // simply tries "editor" twice.
    auto again =
        call("POST", "/api/v1/role", std::string(R"({"roleName":"E2","menuIds":[803],"roleKey":")") + key + R"("})");
    EXPECT_EQ(again.at("code"), 500);
    EXPECT_EQ(Msg(again), "创建失败,roleKey已存在，需更换在提交！");
  }
  // Two rows are the seeded admin and "editor"; neither refused attempt added a third.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_role"), 2);
  EXPECT_EQ(all_rules(), (std::multiset<std::string>{"p editor /api/v1/post GET"}));

  // No menus, or menus without API rows: a role without rules.
  for (const char* body : {R"({"roleName":"V","roleKey":"viewer","status":"1"})",
                           R"({"roleName":"N","roleKey":"nobody","menuIds":[804,999]})"}) {
    auto plain = call("POST", "/api/v1/role", body);
    EXPECT_EQ(Msg(plain), "创建成功") << body;
    EXPECT_EQ(plain.at("data"), 0);
  }
  EXPECT_EQ(scalar("SELECT status FROM sys_role WHERE role_key = 'viewer'"), "1");
  // Of the ids 804 and 999 only 804 has a menu row, so only it is linked, and the unknown id is
  // dropped without failing the request. Menu 804 has no API row, which is why the number of rules
  // stays at one.
  EXPECT_EQ(linked("sys_role_menu", "menu_id", count("SELECT role_id FROM sys_role WHERE role_key = 'nobody'")),
            (std::vector<std::string>{"804"}));
  EXPECT_EQ(all_rules().size(), 1u);

  // A body key is created under and answered.
  auto keyed = call("POST", "/api/v1/role", R"({"roleId":40,"roleName":"K","roleKey":"keyed"})");
  EXPECT_EQ(keyed.at("data"), 40);
  EXPECT_EQ(scalar("SELECT role_key FROM sys_role WHERE role_id = 40"), "keyed");
}

// Ten requests race for one key. Which of them wins is open, so the test counts outcomes: exactly
// one success, and for each other request the ordinary message for a taken key, not some other
// database error.
TEST_P(RoleArea, ConcurrentCreatesOfOneKeyLeaveOneRole) {
  constexpr int kRequests = 10;
  // Sized before the threads start, so no element moves while they run. Each thread writes only
  // the slot of its own index, captured by value, and the answers are read after all joins, so no
  // lock is needed.
  std::vector<value> answers(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i)
    threads.emplace_back(
        [&, i] { answers[i] = call("POST", "/api/v1/role", R"({"roleName":"r","roleKey":"racer","menuIds":[803]})"); });
  for (auto& t : threads) t.join();
  int created = 0;
  for (const auto& a : answers) {
    if (Msg(a) == "创建成功")
      ++created;
    else
      EXPECT_EQ(Msg(a), "创建失败,roleKey已存在，需更换在提交！") << a;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_role WHERE role_key = 'racer'"), 1);
  // One POST rule from menu 803 shows that the losing requests left no rules behind either, since
  // duplicates would stay visible in the multiset.
  EXPECT_EQ(all_rules(), (std::multiset<std::string>{"p racer /api/v1/post POST"}));
}

// An update replaces the role row, its menu links and its rules as a whole. The steps go through a
// new key, the choice of id between body and path, an empty selection, and an id that has no row
// yet.
TEST_P(RoleArea, UpdateReplacesTheRulesOfTheKey) {
  const int64_t id = create(R"({"roleName":"E","roleKey":"editor","menuIds":[801]})");
  const std::string path = "/api/v1/role/" + std::to_string(id);

  // A new key: the old key's rules go, the new key's are those of the menus.
  auto renamed = call("PUT", path, R"({"roleName":"E2","roleKey":"ed2","dataScope":"3","menuIds":[802,803]})");
  EXPECT_EQ(Msg(renamed), "更新成功") << renamed;
  EXPECT_EQ(renamed.at("data"), id);
  // Before the change the only rule was "editor" GET from menu 801. Menus 802 and 803 now give
  // "ed2" one GET, because API rows 901 and 903 fall together, and one POST. The total of two
  // therefore also shows that the old key's rule is gone.
  EXPECT_EQ(rules_of("editor"), std::set<std::string>{});
  EXPECT_EQ(rules_of("ed2"), (std::set<std::string>{"/api/v1/post GET", "/api/v1/post POST"}));
  EXPECT_EQ(all_rules().size(), 2u);
  EXPECT_EQ(linked("sys_role_menu", "menu_id", id), (std::vector<std::string>{"802", "803"}));
  // The status cell is empty although creation had set "2": the update writes what the body holds,
  // and this body has no status. A caller that wants to keep a field has to send it again.
  EXPECT_EQ(role_row(id), "E2|ed2||3|1|");
  EXPECT_EQ(Msg(as("ed2", "POST", "/api/v1/post", R"({"postName":"p"})")), "创建成功");
  // The old key belongs to no live role after the rename, so its token counts as no longer valid
  // and is not merely refused for this path.
  EXPECT_EQ(as("editor", "GET", "/api/v1/post"), boost::json::parse(kNoLongerValid));

  // The body's key wins over the path; no "dataScope" stores it empty.
  auto by_body = call("PUT", "/api/v1/role/99",
                      R"({"roleId":)" + std::to_string(id) + R"(,"roleName":"E3","roleKey":"ed2","menuIds":[801]})");
  EXPECT_EQ(by_body.at("data"), id);
  EXPECT_EQ(role_row(id), "E3|ed2|||1|");
  // An update of an unused id creates the role, as the last step of this test shows. This check
  // makes sure that the 99 of the path did not do so when the body named another id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_role WHERE role_id = 99"), 0);
  EXPECT_EQ(rules_of("ed2"), (std::set<std::string>{"/api/v1/post GET"}));

  // An empty selection: no links, no rules.
  EXPECT_EQ(Msg(call("PUT", path, R"({"roleName":"E3","roleKey":"ed2","menuIds":[]})")), "更新成功");
  EXPECT_EQ(linked("sys_role_menu", "menu_id", id), std::vector<std::string>{});
  EXPECT_EQ(all_rules().size(), 0u);
  // Here the role still exists and merely has no rules, hence kRefused.
  EXPECT_EQ(as("ed2", "GET", "/api/v1/post"), boost::json::parse(kRefused));

  // An id no row has: the role is created under it.
  auto made = call("PUT", "/api/v1/role/60", R"({"roleName":"S","roleKey":"sixty","menuIds":[803]})");
  EXPECT_EQ(Msg(made), "更新成功");
  // The body carries no roleId, so the id of the path is used for the new row and answered. The
  // rules are made as for any other creation: menu 803 gives the POST rule.
  EXPECT_EQ(made.at("data"), 60);
  EXPECT_EQ(role_row(60), "S|sixty|||1|");
  EXPECT_EQ(rules_of("sixty"), (std::set<std::string>{"/api/v1/post POST"}));
}

// Each refused update carries a changed name and, in some cases, a different menu selection. A
// change that was only partly undone would therefore show in the role row, the links or the rules,
// and all three are compared after each case.
TEST_P(RoleArea, UpdateWithoutKeyOrWithATakenKeyChangesNothing) {
  const int64_t id = create(R"({"roleName":"E","roleKey":"editor","dataScope":"2","menuIds":[801,803]})");
  create(R"({"roleName":"O","roleKey":"other","menuIds":[802]})");
  const std::string path = "/api/v1/role/" + std::to_string(id);
  const std::string row = role_row(id);
  const auto rules = all_rules();
  // GET and POST of "editor" plus GET of "other". ASSERT stops the test here if the setup is off,
  // since comparing later states with a wrong baseline would prove nothing.
  ASSERT_EQ(rules.size(), 3u);

  // An empty msg means that only the code and the unchanged rows are checked, because the text of
  // a binding error is not pinned down.
  struct Case {
    const char* body;
    const char* msg;  // the whole message, or its start when it ends in ","
  };
  const Case cases[] = {
      {R"({"roleName":"X","menuIds":[802]})", "更新失败,"},
      {R"({"roleName":"X","roleKey":"","menuIds":[]})", "更新失败,"},
      {R"({"roleName":"X","roleKey":"admin","menuIds":[802]})", "更新失败,roleKey已存在，需更换在提交！"},
      {R"({"roleName":"X","roleKey":"other","menuIds":[]})", "更新失败,roleKey已存在，需更换在提交！"},
      {R"({"roleName":"X","roleKey":"editor","menuIds":"801"})", ""},  // does not bind
  };
  for (const auto& k : cases) {
    auto refused = call("PUT", path, k.body);
    EXPECT_EQ(refused.at("code"), 500) << k.body << refused;
    const std::string msg = Msg(refused);
    const std::string expected = k.msg;
    // A pattern ending in an ASCII comma fixes only the prefix and asks for some text after it.
    // The messages about a taken key end in a full-width exclamation mark, so they take the exact
    // comparison below.
    if (expected.ends_with(",")) {
      EXPECT_TRUE(msg.starts_with(expected) && msg.size() > expected.size()) << k.body << " -> " << msg;
    } else if (!expected.empty()) {
      EXPECT_EQ(msg, expected) << k.body;
    }
    EXPECT_EQ(role_row(id), row) << k.body;
    EXPECT_EQ(linked("sys_role_menu", "menu_id", id), (std::vector<std::string>{"801", "803"})) << k.body;
    EXPECT_EQ(all_rules(), rules) << k.body;
  }
  EXPECT_EQ(role_row(1), "admin|admin|2|1|1|");
  // The tables alone would not show whether the running engine had dropped or reloaded the wrong
  // rules. This request shows that it still grants the POST that came from menu 803.
  EXPECT_EQ(Msg(as("editor", "POST", "/api/v1/post", R"({"postName":"p"})")), "创建成功");
}

// A delete request may name several roles, but one request removes only the live role with the
// lowest id among them. The row stays with its deletion mark, while its menu links, department
// links and rules are removed.
TEST_P(RoleArea, DeleteRemovesTheLowestLiveRoleOnly) {
  // Roles 3 and 7, created under their keys with the rules of menu 801.
  for (int64_t id : {3, 7}) {
    // The roles are made with PUT because an update of an unused id creates the role under it.
    // That gives the test fixed ids, 3 with "key3" and 7 with "key7".
    const std::string key = std::to_string(id);
    auto made = call("PUT", "/api/v1/role/" + key,
                     R"({"roleName":"r","status":"2","dataScope":"2","menuIds":[801],"roleKey":"key)" + key + R"("})");
    ASSERT_EQ(Msg(made), "更新成功") << made;
  }
  // Written directly to give both roles a department link; after the delete only the link of role
  // 3 may be missing.
  db().Exec("INSERT INTO sys_role_dept (role_id, dept_id) VALUES (3, 11), (7, 11)");
  ASSERT_EQ(Msg(as("key3", "GET", "/api/v1/post")), "查询成功");

  // The ids are sent as 7 then 3, so the test can tell "lowest id" from "first in the list". The
  // answer repeats both ids in the order sent, and only the rows show that role 3 went and role 7
  // stayed.
  auto removed = call("DELETE", "/api/v1/role", R"({"ids":[7,3]})");
  EXPECT_EQ(removed.at("code"), 200);
  EXPECT_EQ(removed.at("data"), (array{7, 3}));
  EXPECT_EQ(Msg(removed), "删除角色角色 [7 3] 状态成功！");
  EXPECT_EQ(role_row(3), "r|key3|2|2|0|");
  EXPECT_EQ(role_row(7), "r|key7|2|2|1|");
  EXPECT_EQ(linked("sys_role_menu", "menu_id", 3), std::vector<std::string>{});
  EXPECT_EQ(linked("sys_role_dept", "dept_id", 3), std::vector<std::string>{});
  EXPECT_EQ(linked("sys_role_menu", "menu_id", 7), std::vector<std::string>{"801"});
  EXPECT_EQ(all_rules(), (std::multiset<std::string>{"p key7 /api/v1/post GET"}));
  // At once for the removed key, and only for it.
  EXPECT_EQ(as("key3", "GET", "/api/v1/post"), boost::json::parse(kNoLongerValid));
  EXPECT_EQ(Msg(as("key7", "GET", "/api/v1/post")), "查询成功");

  // Ids of no live role: refused, nothing changes.
  for (const char* body : {R"({"ids":[3,999]})", R"({"ids":[]})", "{}"}) {
    // Role 3 is already deleted and 999 never had a row, so the first body names no live role; the
    // other two name no role at all. Role 7 and its single rule are the witnesses that nothing
    // else was picked instead.
    auto none = call("DELETE", "/api/v1/role", body);
    EXPECT_EQ(none.at("code"), 500) << body;
    EXPECT_FALSE(Msg(none).empty()) << body;
    EXPECT_EQ(role_row(7), "r|key7|2|2|1|") << body;
    EXPECT_EQ(all_rules().size(), 1u) << body;
  }
  // A string in place of the id list does not bind, so no id was read and the message shows an
  // empty "[]". The error text after the fixed beginning is left open.
  auto bad = call("DELETE", "/api/v1/role", R"({"ids":"7"})");
  EXPECT_EQ(bad.at("code"), 500);
  EXPECT_TRUE(Msg(bad).starts_with("删除角色 [] 失败，\r\n失败信息 ")) << bad;
  EXPECT_EQ(role_row(7), "r|key7|2|2|1|");
}

// A role request may carry whole department objects, but they serve only as keys for links. Each
// change is therefore followed by a comparison of all department rows with the text taken at the
// start.
TEST_P(RoleArea, RoleChangesLinkLiveDepartmentsAndNeverWriteThem) {
  const std::string before = depts();
  // Listed departments are linked by key when live; their fields are not read.
  const int64_t id = create(R"({"roleName":"E","roleKey":"editor","sysDept":[{"deptId":11,"deptName":"renamed"},)"
                            R"({"deptId":13,"deptName":"back"},{"deptId":777,"deptName":"new"}]})");
  // Of the three listed departments 11 is live, 13 is deleted and 777 has no row, so one link
  // results. The next check shows that 11 was not renamed, 13 not revived and 777 not inserted.
  EXPECT_EQ(linked("sys_role_dept", "dept_id", id), (std::vector<std::string>{"11"}));
  EXPECT_EQ(depts(), before);
  auto updated = call("PUT", "/api/v1/role/" + std::to_string(id),
                      R"({"roleName":"E","roleKey":"editor","sysDept":[{"deptId":11},{"deptId":12,"leader":"x"}]})");
  EXPECT_EQ(Msg(updated), "更新成功") << updated;
  EXPECT_EQ(linked("sys_role_dept", "dept_id", id), (std::vector<std::string>{"11", "12"}));
  EXPECT_EQ(depts(), before);

  // The data scope: refused without a role or a scope, nothing changes.
  const std::string row = role_row(id);
  // The bodies have a role id of zero, no data scope, and no role id. The second names role 1,
  // which is why the admin row is checked along with the test's own role.
  for (const char* body :
       {R"({"roleId":0,"dataScope":"2","deptIds":[12]})", R"({"roleId":1,"deptIds":[12]})", R"({"dataScope":"2"})"}) {
    auto refused = call("PUT", "/api/v1/roledatascope", body);
    EXPECT_EQ(refused.at("code"), 500) << body;
    EXPECT_EQ(role_row(id), row) << body;
    EXPECT_EQ(role_row(1), "admin|admin|2|1|1|") << body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_role_dept"), 2);

  // Exactly the live departments among the ids; the menus stay.
  EXPECT_EQ(Msg(call("PUT", "/api/v1/role/" + std::to_string(id), R"({"roleKey":"editor","menuIds":[801]})")),
            "更新成功");
  // The role was just given menu 801, so the scope change has a link and a rule that it could
  // disturb. Of the ids 12, 13 and 999 only 12 is a live department, so exactly one link is
  // expected.
  const std::string scope = R"({"roleId":)" + std::to_string(id) + R"(,"dataScope":"2","deptIds":[12,13,999]})";
  auto set = call("PUT", "/api/v1/roledatascope", scope);
  EXPECT_EQ(set.at("code"), 200);
  EXPECT_EQ(set.at("data"), nullptr);
  EXPECT_EQ(Msg(set), "操作成功");
  EXPECT_EQ(scalar("SELECT data_scope FROM sys_role WHERE role_id = " + std::to_string(id)), "2");
  EXPECT_EQ(linked("sys_role_dept", "dept_id", id), (std::vector<std::string>{"12"}));
  EXPECT_EQ(linked("sys_role_menu", "menu_id", id), (std::vector<std::string>{"801"}));
  EXPECT_EQ(depts(), before);
  EXPECT_EQ(rules_of("editor"), (std::set<std::string>{"/api/v1/post GET"}));

  // An empty id list takes away the links of the earlier scope, so none are left over under the
  // new code "5".
  auto cleared =
      call("PUT", "/api/v1/roledatascope", R"({"roleId":)" + std::to_string(id) + R"(,"dataScope":"5","deptIds":[]})");
  EXPECT_EQ(Msg(cleared), "操作成功");
  EXPECT_EQ(linked("sys_role_dept", "dept_id", id), std::vector<std::string>{});
  EXPECT_EQ(scalar("SELECT data_scope FROM sys_role WHERE role_id = " + std::to_string(id)), "5");
}

// Status and data scope have endpoints of their own, and access to them goes through the same
// rules as any other path. Unlike a full role update, these calls change their own field and leave
// name, key and menu links alone.
TEST_P(RoleArea, StatusAndDataScopeChangesNeedTheRoleCheck) {
  const int64_t id = create(R"({"roleName":"E","roleKey":"editor","dataScope":"5","menuIds":[801]})");
  const std::string row = role_row(id);
  const std::string status = R"({"roleId":)" + std::to_string(id) + R"(,"status":"1"})";
  const std::string scope = R"({"roleId":)" + std::to_string(id) + R"(,"dataScope":"1"})";
  // The token is valid and the role live, but its only rule is GET on the post path, so both calls
  // are turned away before the role is touched.
  EXPECT_EQ(as("editor", "PUT", "/api/v1/role-status", status), boost::json::parse(kRefused));
  EXPECT_EQ(as("editor", "PUT", "/api/v1/roledatascope", scope), boost::json::parse(kRefused));
  EXPECT_EQ(role_row(id), row);

  auto changed = call("PUT", "/api/v1/role-status", status);
  EXPECT_EQ(changed.at("code"), 200);
  EXPECT_EQ(changed.at("data"), id);
  EXPECT_EQ(Msg(changed), "更新角色 " + std::to_string(id) + " 状态成功！");
  // Compared with the row before, only the status cell differs: it went from "2" to "1", while the
  // name, the key and scope 5 stayed.
  EXPECT_EQ(role_row(id), "E|editor|1|5|1|");
  EXPECT_EQ(linked("sys_role_menu", "menu_id", id), (std::vector<std::string>{"801"}));

  // An id no row has: created with the status alone.
  EXPECT_EQ(Msg(call("PUT", "/api/v1/role-status", R"({"roleId":70,"status":"1"})")), "更新角色 70 状态成功！");
  // Name, key and scope are empty: a status change for an unused id inserts a row with nothing but
  // the status filled in.
  EXPECT_EQ(role_row(70), "||1||1|");
  // So does a data-scope change, its code stored as given.
  EXPECT_EQ(Msg(call("PUT", "/api/v1/roledatascope", R"({"roleId":71,"dataScope":"x9","deptIds":[11]})")), "操作成功");
  EXPECT_EQ(role_row(71), "|||x9|1|");
  EXPECT_EQ(linked("sys_role_dept", "dept_id", 71), std::vector<std::string>{"11"});
  const std::string bad = Msg(call("PUT", "/api/v1/role-status", R"({"roleId":"x"})"));
  // The message is a fixed beginning, an open error text and one trailing space; the space is part
  // of what clients receive.
  EXPECT_TRUE(bad.starts_with("更新角色状态失败，失败原因：") && bad.ends_with(" ")) << bad;
}

// The two reads show a role's menus in different shapes. A single role carries the ids in menuIds
// and leaves sysMenu null, while a listed role carries full menu objects in sysMenu and leaves
// menuIds null.
TEST_P(RoleArea, ListAndGetShowTheMenus) {
  const int64_t id = create(R"({"roleName":"E","roleKey":"editor","remark":"r","menuIds":[802,801]})");
  auto one = call("GET", "/api/v1/role/" + std::to_string(id));
  EXPECT_EQ(Msg(one), "查询成功");
  const auto& role = one.at("data").as_object();
  EXPECT_EQ(role.at("roleKey"), "editor");
  // The menus were sent as 802, 801 and come back ascending.
  EXPECT_EQ(role.at("menuIds"), (array{801, 802}));
  EXPECT_EQ(role.at("sysMenu"), nullptr);
  EXPECT_EQ(role.at("deptIds"), nullptr);
  EXPECT_EQ(role.at("sysDept"), nullptr);
  EXPECT_EQ(role.at("admin"), false);
  EXPECT_FALSE(role.contains("deletedAt"));

  auto absent = call("GET", "/api/v1/role/99999");
  EXPECT_EQ(absent.at("code"), 422);
  EXPECT_EQ(Msg(absent), "查询失败");
  const std::string bad = Msg(call("GET", "/api/v1/role/x"));
  EXPECT_TRUE(bad.size() > 2 && bad.starts_with(" ") && bad.ends_with(" ")) << bad;

  auto page = call("GET", "/api/v1/role?remark=r");
  EXPECT_EQ(Msg(page), "查询成功");
  // ASSERT, because the next line takes element 0, and `at` would throw on an empty list. The
  // remark filter leaves out the seeded admin role, so the count is one.
  ASSERT_EQ(page.at("data").at("count"), 1) << page;
  const auto& listed = page.at("data").at("list").at(0);
  EXPECT_EQ(listed.at("roleId"), id);
  const auto& menus = listed.at("sysMenu").as_array();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus.at(0).at("menuId"), 801);
  EXPECT_EQ(menus.at(1).at("permission"), "perm:802");
  // The menu objects in a role list do not carry their API rows: menu 802 is linked to two of
  // them, yet sysApi is an empty array here.
  EXPECT_EQ(menus.at(1).at("sysApi"), array{});
  EXPECT_EQ(listed.at("menuIds"), nullptr);
  auto all = call("GET", "/api/v1/role?roleKey=admin");
  ASSERT_EQ(all.at("data").at("count"), 1) << all;
  // The admin role has no menu links, and the list answers that with an empty array rather than
  // null.
  EXPECT_EQ(all.at("data").at("list").at(0).at("sysMenu"), array{});
}

// A TEST_P body runs once for each value given here. Tests belong to the fixture they name, so a
// derived fixture neither repeats these tests nor inherits this line; each one needs its own
// instantiation.
INSTANTIATE_TEST_SUITE_P(Servers, RoleArea, ::testing::Values("mysql", "postgres"));

// A role other than admin hands on only what it holds: "editor" links menus
// 801 (GET /api/v1/post) and 805 (the user and role changes); "viewer"
// (801) lies within it; "poster" (803, POST /api/v1/post) reaches beyond
// it by a rule, "twin" (802, the same rule as 801) and "bare" (804, no API
// row) by a menu; the seeded role 1, "admin", holds every right.
class RoleGiving : public RoleArea {
 protected:
  void SetUp() override {
    RoleArea::SetUp();
    SeedRoles();
  }
  // Split from SetUp so that RoleRights can call it after a start with other settings. The menus,
  // API rows and links of 805 must be in place before the roles are created, because a role's
  // rules are worked out from its menus at that moment.
  void SeedRoles() {
    db().Exec(
        "INSERT INTO sys_api (id, handle, title, path, action, type, created_at, updated_at) VALUES "
        "(911, 'SysUser.Insert', 'u', '/api/v1/sys-user', 'POST', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(912, 'SysUser.Update', 'u', '/api/v1/sys-user', 'PUT', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(913, 'SysRole.Insert', 'r', '/api/v1/role', 'POST', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(914, 'SysRole.Update', 'r', '/api/v1/role/:id', 'PUT', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    db().Exec(
        "INSERT INTO sys_menu (menu_id, menu_name, title, paths, menu_type, permission, parent_id, no_cache, sort, "
        "visible, is_frame, create_by, update_by, created_at, updated_at) VALUES (805, 'm805', 'm805', '/0/805', 'C', "
        "'perm:805', 0, FALSE, 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    db().Exec(
        "INSERT INTO sys_menu_api_rule (sys_menu_menu_id, sys_api_id) VALUES (805, 911), (805, 912), (805, 913), "
        "(805, 914)");
    // The roles are created through the API, not by SQL, so their links and rules are written the
    // way the server does it and the running engine knows them at once. The ids are kept under the
    // role key.
    for (const auto& [key, menus] : std::vector<std::pair<std::string, std::string>>{
             {"editor", "801,805"}, {"viewer", "801"}, {"poster", "803"}, {"twin", "802"}, {"bare", "804"}})
      role_[key] = create(R"({"roleName":"R","roleKey":")" + key + R"(","menuIds":[)" + menus + "]}");
  }
  value as_editor(const std::string& method, const std::string& target, const std::string& body) {
    return console_->CallAs(console_->TokenOfRole("editor"), method, target, body);
  }
  static std::string user(const std::string& name, int64_t role_id) {
    return R"({"username":")" + name + R"(","password":"p1","nickName":"N","phone":"1","email":"x","deptId":1,)" +
           R"("roleId":)" + std::to_string(role_id) + R"(,"status":"2","remark":"r0"})";
  }
  // The change of user `id` to role `role_id` and the remark `remark`.
  static std::string change(const std::string& id, const std::string& name, int64_t role_id,
                            const std::string& remark) {
    // The nickname "N2" and the remark differ from what `user` wrote, so a refused change that was
    // partly stored shows up in user_row.
    return R"({"userId":)" + id + R"(,"username":")" + name + R"(","nickName":"N2","phone":"1","email":"x",)" +
           R"("deptId":1,"roleId":)" + std::to_string(role_id) + R"(,"remark":")" + remark + R"("})";
  }
  // The id comes first, so a test gets it by cutting at the first "|". The stored password is
  // included, which makes "row unchanged" cover it too. Without a live user of that name the
  // result is empty, and that is how "not created" is checked.
  std::string user_row(const std::string& name) {
    std::string out;
    for (const auto& r : db().Rows("SELECT user_id, role_id, nick_name, remark, password FROM sys_user WHERE "
                                   "deleted_at IS NULL AND username = '" +
                                   name + "'"))
      for (const auto& c : r) out += c + "|";
    return out;
  }
  // Role ids by key. SeedRoles does not add the seeded "admin"; code that needs it here sets it to
  // 1 first.
  std::map<std::string, int64_t> role_;
};

// Each text stands for a different ground of refusal and is compared word for word, so a request
// that is refused for the wrong reason still fails its test. Some endpoints answer the text alone,
// others put their own failure prefix in front of it.
constexpr const char* kRoleBeyond = "无权分配该角色：该角色的菜单或接口权限超出了您自己的权限";
constexpr const char* kMenusBeyond = "无权分配超出您自己权限的菜单或接口";
constexpr const char* kUserBeyond = "无权操作该用户：该用户角色的菜单或接口权限超出了您自己的权限";
constexpr const char* kRoleAbove = "无权操作该角色：该角色的菜单或接口权限超出了您自己的权限";
constexpr const char* kScopeBeyond = "无权设置超出您自己数据范围的数据权限";
constexpr const char* kOwnScope = "无权修改自己角色的数据权限";

TEST_P(RoleGiving, AUserGetsOnlyARoleWithinTheGiversRights) {
  // "editor" itself may be given, so equal rights count as within. "twin" brings no rule the
  // editor lacks, only menu 802, and "bare" brings no rule at all, only menu 804. Their refusal
  // shows that menus are compared as well as rules.
  struct Case {
    std::string role;
    bool given;
  } cases[] = {{"viewer", true},  {"editor", true}, {"admin", false},
               {"poster", false}, {"twin", false},  {"bare", false}};
  role_["admin"] = 1;
  for (const auto& k : cases) {
    const std::string name = "by-editor-" + k.role;
    auto made = as_editor("POST", "/api/v1/sys-user", user(name, role_.at(k.role)));
    if (k.given) {
      EXPECT_EQ(Msg(made), "创建成功") << k.role << made;
      continue;
    }
    EXPECT_EQ(made.at("code"), 500) << k.role << made;
    EXPECT_EQ(Msg(made), kRoleBeyond) << k.role;
    EXPECT_EQ(user_row(name), "") << k.role;
  }

  // A change to a role beyond the editor's leaves the whole row as it was;
  // one within it is made.
  const std::string row = user_row("by-editor-viewer");
  // The first cell of the row is the user id, kept as text because it goes straight into JSON and
  // SQL.
  const std::string id = row.substr(0, row.find('|'));
  for (const char* role : {"admin", "poster", "bare"}) {
    auto changed = as_editor("PUT", "/api/v1/sys-user", change(id, "by-editor-viewer", role_.at(role), "changed"));
    EXPECT_EQ(changed.at("code"), 500) << role << changed;
    EXPECT_EQ(Msg(changed), kRoleBeyond) << role;
    EXPECT_EQ(user_row("by-editor-viewer"), row) << role;
  }
  EXPECT_EQ(Msg(as_editor("PUT", "/api/v1/sys-user", change(id, "by-editor-viewer", role_.at("editor"), "r0"))),
            "更新成功");
  EXPECT_EQ(scalar("SELECT role_id FROM sys_user WHERE user_id = " + id), std::to_string(role_.at("editor")));

  // Keeping a user's role does not reach a user beyond the editor: one of
  // role admin stays as it was, even for a change of its remark alone.
  ASSERT_EQ(Msg(call("POST", "/api/v1/sys-user", user("made-by-admin", 1))), "创建成功");
  const std::string admin_row = user_row("made-by-admin");
  const std::string admin_user = admin_row.substr(0, admin_row.find('|'));
  // The role in the body is the one the user already has, so nothing new is being handed out. The
  // refusal therefore has its own text, about the user and not about the role to assign.
  auto kept = as_editor("PUT", "/api/v1/sys-user", change(admin_user, "made-by-admin", 1, "r1"));
  EXPECT_EQ(kept.at("code"), 500) << kept;
  EXPECT_EQ(Msg(kept), kUserBeyond);
  EXPECT_EQ(user_row("made-by-admin"), admin_row);

  // An admin gives any role, on create and on change.
  for (const char* role : {"admin", "poster", "bare"})
    EXPECT_EQ(Msg(call("POST", "/api/v1/sys-user", user(std::string("by-admin-") + role, role_.at(role)))), "创建成功")
        << role;
  EXPECT_EQ(Msg(call("PUT", "/api/v1/sys-user", change(id, "by-editor-viewer", 1, "r2"))), "更新成功");
  EXPECT_EQ(scalar("SELECT role_id FROM sys_user WHERE user_id = " + id), "1");
}

TEST_P(RoleGiving, ARoleGetsOnlyMenusWithinTheGiversRights) {
  const auto rules = all_rules();
  // The last body takes a key that is already in use, yet the expected message is the one about
  // rights: for a giver other than admin the rights are judged before the key is found to be
  // taken.
  struct Case {
    const char* body;
    const char* why;
  } refused[] = {
      {R"({"roleName":"X","roleKey":"x1","menuIds":[803]})", "a rule the editor lacks"},
      {R"({"roleName":"X","roleKey":"x2","menuIds":[801,803]})", "one of two beyond"},
      {R"({"roleName":"X","roleKey":"x3","menuIds":[802]})", "a menu the editor lacks, its rule held"},
      {R"({"roleName":"X","roleKey":"x4","menuIds":[804]})", "a menu without API rows"},
      {R"({"roleName":"X","roleKey":"admin","menuIds":[]})", "the key of every right"},
  };
  for (const auto& k : refused) {
    auto made = as_editor("POST", "/api/v1/role", k.body);
    EXPECT_EQ(made.at("code"), 500) << k.why << made;
    EXPECT_EQ(Msg(made), std::string("创建失败,") + kMenusBeyond) << k.why;
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_role WHERE role_key IN ('x1', 'x2', 'x3', 'x4')"), 0) << k.why;
    EXPECT_EQ(all_rules(), rules) << k.why;
  }
  // The loop above counts only x1 to x4, so the attempt to use the key "admin" is checked here
  // through the seeded row.
  EXPECT_EQ(role_row(1), "admin|admin|2|1|1|");

  const int64_t viewer = role_.at("viewer");
  const std::string path = "/api/v1/role/" + std::to_string(viewer);
  const std::string row = role_row(viewer);
  // The bodies mix a held menu with one beyond, select only a menu without rules, and ask for the
  // key "admin" with a menu the editor does hold. The last one shows that the key alone can reach
  // beyond the giver.
  for (const char* body : {R"({"roleName":"V2","roleKey":"viewer","menuIds":[801,803]})",
                           R"({"roleName":"V2","roleKey":"viewer","menuIds":[804]})",
                           R"({"roleName":"V2","roleKey":"admin","menuIds":[801]})"}) {
    auto changed = as_editor("PUT", path, body);
    EXPECT_EQ(changed.at("code"), 500) << body << changed;
    EXPECT_EQ(Msg(changed), std::string("更新失败,") + kMenusBeyond) << body;
    EXPECT_EQ(role_row(viewer), row) << body;
    EXPECT_EQ(linked("sys_role_menu", "menu_id", viewer), std::vector<std::string>{"801"}) << body;
    EXPECT_EQ(all_rules(), rules) << body;
  }

  // Within the editor's rights: made, and the rules follow.
  EXPECT_EQ(Msg(as_editor("POST", "/api/v1/role", R"({"roleName":"X","roleKey":"x5","menuIds":[801,805]})")),
            "创建成功");
  // Menus 801 and 805 are exactly the editor's, so the new role must have the same five rules, one
  // GET for posts and four for users and roles. rules_of leaves out the key, which makes the two
  // sets comparable.
  EXPECT_EQ(rules_of("x5"), rules_of("editor"));
  EXPECT_EQ(Msg(as_editor("PUT", path, R"({"roleName":"V3","roleKey":"viewer","menuIds":[]})")), "更新成功");
  EXPECT_EQ(rules_of("viewer"), std::set<std::string>{});

  // An admin puts any menu into a role.
  EXPECT_EQ(Msg(call("PUT", path, R"({"roleName":"V4","roleKey":"viewer","menuIds":[802,803,804]})")), "更新成功");
  EXPECT_EQ(linked("sys_role_menu", "menu_id", viewer), (std::vector<std::string>{"802", "803", "804"}));
  // Menu 802 gives GET through two API rows, 803 gives POST and 804 nothing: three links but two
  // rules.
  EXPECT_EQ(rules_of("viewer"), (std::set<std::string>{"/api/v1/post GET", "/api/v1/post POST"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, RoleGiving, ::testing::Values("mysql", "postgres"));

// A manager that is not admin, held to its own rights whatever its data
// scope: role "mgr" (data scope "3", department 1 where the admin sits, data
// scopes on) links menus 801, 805 and 806, whose rules allow every change of
// users and roles. "staff" has role "viewer" (within mgr's rights), "boss"
// role "poster" (beyond them); user 1 is the admin.
class RoleRights : public RoleGiving {
 protected:
  // The base SetUp is not called, because the server has to start with data scopes switched on.
  // The steps of the parent fixtures are repeated here in their order: start, seed, then roles.
  void SetUp() override {
    Start({.enabledp = true});
    Seed();
    SeedRoles();
    db().Exec(
        "INSERT INTO sys_api (id, handle, title, path, action, type, created_at, updated_at) VALUES "
        "(915, 'SysUser.Delete', 'u', '/api/v1/sys-user', 'DELETE', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(916, 'SysUser.ResetPwd', 'u', '/api/v1/user/pwd/reset', 'PUT', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(917, 'SysUser.UpdateStatus', 'u', '/api/v1/user/status', 'PUT', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(918, 'SysRole.Delete', 'r', '/api/v1/role', 'DELETE', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP), "
        "(919, 'SysRole.Update2DataScope', 'r', '/api/v1/roledatascope', 'PUT', '', CURRENT_TIMESTAMP, "
        "CURRENT_TIMESTAMP), "
        "(920, 'SysRole.Update2Status', 'r', '/api/v1/role-status', 'PUT', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    db().Exec(
        "INSERT INTO sys_menu (menu_id, menu_name, title, paths, menu_type, permission, parent_id, no_cache, sort, "
        "visible, is_frame, create_by, update_by, created_at, updated_at) VALUES (806, 'm806', 'm806', '/0/806', 'C', "
        "'perm:806', 0, FALSE, 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    db().Exec(
        "INSERT INTO sys_menu_api_rule (sys_menu_menu_id, sys_api_id) VALUES (806, 915), (806, 916), (806, 917), "
        "(806, 918), (806, 919), (806, 920)");
    // Created only after menu 806 has its API links, since the rules are taken from the links as
    // they are at creation. Scope "3" is set explicitly because the tests about handing on scopes
    // measure against it.
    role_["mgr"] = create(R"({"roleName":"M","roleKey":"mgr","dataScope":"3","menuIds":[801,805,806]})");
    role_["admin"] = 1;
    for (const auto& [name, role] :
         std::vector<std::pair<std::string, std::string>>{{"mgr1", "mgr"}, {"staff", "viewer"}, {"boss", "poster"}}) {
      ASSERT_EQ(Msg(call("POST", "/api/v1/sys-user", user(name, role_.at(role)))), "创建成功") << name;
      // The creation answer is not used for the id; it is the first cell of the stored row.
      user_[name] = std::stoll(user_row(name).substr(0, user_row(name).find('|')));
    }
    user_["admin"] = 1;
    // The token names the user mgr1 as well as its role, because the checks here also depend on
    // whose department and whose own role is concerned.
    mgr_token_ = e2e::Console::TokenFor(user_.at("mgr1"), "mgr", role_.at("mgr"));
  }

  // Every row of the tables the rule guards, as text.
  std::string guarded_rows() {
    // Whole rows in a fixed order, so two readings can be compared as text and any column that
    // changed is enough to differ. The query goes in front of its rows, which shows in a failed
    // comparison which table is affected.
    std::string out;
    for (const char* query :
         {"SELECT * FROM sys_casbin_rule ORDER BY ptype, v0, v1, v2", "SELECT * FROM sys_role ORDER BY role_id",
          "SELECT * FROM sys_role_dept ORDER BY "
          "role_id, dept_id",
          "SELECT * FROM sys_user ORDER BY user_id"}) {
      out += std::string(query) + "\n";
      for (const auto& r : db().Rows(query)) {
        for (const auto& c : r) out += c + "|";
        out += "\n";
      }
    }
    return out;
  }
  // A login counts as successful when the answer holds a "token". The object test comes first
  // because as_object throws for any other kind of value.
  bool logs_in(const std::string& name, const std::string& password) {
    auto a =
        console_->CallAs("", "POST", "/api/v1/login",
                         R"({"username":")" + name + R"(","password":")" + password + R"(","code":"0","uuid":"u"})");
    return a.is_object() && a.as_object().contains("token");
  }
  std::string role(const std::string& key) { return std::to_string(role_.at(key)); }
  std::string uid(const std::string& name) { return std::to_string(user_.at(name)); }

  // One request of the escalation: what a manager is refused and an admin
  // is answered.
  struct Step {
    std::string what, method, target, body, refused, done;
  };
  // In an order the admin can follow to the end.
  std::vector<Step> escalation() {
    // These prefixes belong to the endpoints for data scope and status, and the ground of refusal
    // is appended to them. Comparing the joined text checks both the endpoint's wording and the
    // reason.
    const std::string scope = "更新角色数据权限失败！错误详情：";
    const std::string status = "更新角色状态失败，失败原因：";
    // The body keeps the admin's name and role and changes little more than the remark, so the
    // refusal cannot be put down to a new role being assigned.
    const std::string admin_user = R"({"userId":1,"username":"admin","nickName":"admin","phone":"1","email":"x",)"
                                   R"("deptId":1,"roleId":1,"remark":"taken"})";
    // The body of a data-scope change of the role of key `key`.
    const auto set_scope = [&](const std::string& key, const std::string& code, const std::string& depts) {
      return R"({"roleId":)" + role(key) + R"(,"dataScope":")" + code + R"(","deptIds":[)" + depts + "]}";
    };
    // The same list serves both sides: a manager must get `refused` at each step, an admin `done`.
    // Order matters for the admin, whose steps take effect: role "poster" gets its status before
    // it is deleted, role 1 is renamed before its delete, and user 1 is changed before its delete.
    // Steps about roles and users use ids looked up in the fixture, so the list must be built
    // after SetUp.
    return {
        {"its own scope to all", "PUT", "/api/v1/roledatascope", set_scope("mgr", "1", ""), scope + kOwnScope,
         "操作成功"},
        {"its own scope to departments", "PUT", "/api/v1/roledatascope", set_scope("mgr", "2", "1,11,12"),
         scope + kOwnScope, "操作成功"},
        {"its own scope by a role change", "PUT", "/api/v1/role/" + role("mgr"),
         R"({"roleName":"M","roleKey":"mgr","dataScope":"1","menuIds":[801,805,806]})",
         std::string("更新失败,") + kOwnScope, "更新成功"},
        {"a role within to all", "PUT", "/api/v1/roledatascope", set_scope("viewer", "1", ""), scope + kScopeBeyond,
         "操作成功"},
        {"a role within to a department it does not see", "PUT", "/api/v1/roledatascope",
         set_scope("viewer", "2", "1,11"), scope + kScopeBeyond, "操作成功"},
        {"a role within to the departments below", "PUT", "/api/v1/roledatascope", set_scope("viewer", "4", ""),
         scope + kScopeBeyond, "操作成功"},
        {"a role within to a code that filters nothing", "PUT", "/api/v1/roledatascope", set_scope("viewer", "9", ""),
         scope + kScopeBeyond, "操作成功"},
        {"a role within to all by a role change", "PUT", "/api/v1/role/" + role("viewer"),
         R"({"roleName":"V","roleKey":"viewer","dataScope":"1","menuIds":[801]})",
         std::string("更新失败,") + kScopeBeyond, "更新成功"},
        {"a new role seeing all", "POST", "/api/v1/role",
         R"({"roleName":"W","roleKey":"wide1","dataScope":"1","menuIds":[801]})",
         std::string("创建失败,") + kScopeBeyond, "创建成功"},
        {"a new role without a scope", "POST", "/api/v1/role", R"({"roleName":"W","roleKey":"wide2","menuIds":[801]})",
         std::string("创建失败,") + kScopeBeyond, "创建成功"},
        {"the password of a user above it", "PUT", "/api/v1/user/pwd/reset",
         R"({"userId":)" + uid("boss") + R"(,"password":"Hacked-1"})", kUserBeyond, "更新成功"},
        {"the status of a role above it", "PUT", "/api/v1/role-status",
         R"({"roleId":)" + role("poster") + R"(,"status":"1"})", status + kRoleAbove + " ",
         "更新角色 " + role("poster") + " 状态成功！"},
        {"the delete of a role above it", "DELETE", "/api/v1/role", R"({"ids":[)" + role("poster") + "]}", kRoleAbove,
         "删除角色角色 [" + role("poster") + "] 状态成功！"},
        {"the admin's password", "PUT", "/api/v1/user/pwd/reset", R"({"userId":1,"password":"Hacked-1"})", kUserBeyond,
         "更新成功"},
        {"the admin's status", "PUT", "/api/v1/user/status", R"({"userId":1,"status":"1"})", kUserBeyond, "更新成功"},
        {"the change of user 1", "PUT", "/api/v1/sys-user", admin_user, kUserBeyond, "更新成功"},
        {"the admin role's scope", "PUT", "/api/v1/roledatascope", set_scope("admin", "5", ""), scope + kRoleAbove,
         "操作成功"},
        {"the admin role's status", "PUT", "/api/v1/role-status", R"({"roleId":1,"status":"1"})",
         status + kRoleAbove + " ", "更新角色 1 状态成功！"},
        {"the admin role's key", "PUT", "/api/v1/role/1",
         R"({"roleName":"admin","roleKey":"admin2","dataScope":"1","menuIds":[]})",
         std::string("更新失败,") + kRoleAbove, "更新成功"},
        {"the delete of role 1", "DELETE", "/api/v1/role", R"({"ids":[1]})", kRoleAbove, "删除角色角色 [1] 状态成功！"},
        {"the delete of user 1", "DELETE", "/api/v1/sys-user", R"({"ids":[1]})", kUserBeyond, "删除成功"},
        {"a delete of a user within and user 1", "DELETE", "/api/v1/sys-user", R"({"ids":[)" + uid("staff") + ",1]}",
         kUserBeyond, "删除成功"},
    };
  }
  value as_mgr(const std::string& method, const std::string& target, const std::string& body = {}) {
    return console_->CallAs(mgr_token_, method, target, body);
  }

  // User ids by name, with the seeded admin added as 1; `uid` throws for a name that was never
  // stored.
  std::map<std::string, int64_t> user_;
  // Made once per test and not renewed when the role changes. The tests alter mgr's data scope and
  // expect the next request with this same token to follow the new one.
  std::string mgr_token_;
};

TEST_P(RoleRights, EachStepOfTheEscalationIsRefusedAndChangesNothing) {
  // One snapshot serves the whole loop, because no step may change anything. A step that does will
  // also fail the steps after it, so the first reported one is the one to look at.
  const std::string before = guarded_rows();
  for (const auto& step : escalation()) {
    auto a = as_mgr(step.method, step.target, step.body);
    EXPECT_EQ(a.at("code"), 500) << step.what << a;
    EXPECT_EQ(Msg(a), step.refused) << step.what;
    EXPECT_EQ(guarded_rows(), before) << step.what;
  }
  // A scope of every row, given by the admin on purpose, reaches no
  // further than the manager's rights.
  ASSERT_EQ(Msg(call("PUT", "/api/v1/roledatascope", R"({"roleId":)" + role("mgr") + R"(,"dataScope":"1"})")),
            "操作成功");
  // A new snapshot is needed, since the admin has just changed mgr's row.
  const std::string wide = guarded_rows();
  for (const auto& step : escalation()) {
    // Steps refused because of a data scope are skipped: with scope 1 the manager's own reach is
    // different, so their expected text no longer applies. The user text stands alone and is
    // compared whole, while the role text may follow a prefix and is searched for.
    if (step.refused != kUserBeyond && step.refused.find(kRoleAbove) == std::string::npos) continue;
    auto a = as_mgr(step.method, step.target, step.body);
    EXPECT_EQ(Msg(a), step.refused) << "with scope 1: " << step.what;
    EXPECT_EQ(guarded_rows(), wide) << "with scope 1: " << step.what;
  }
  // The admin logs in as before and keeps every right.
  EXPECT_TRUE(logs_in("admin", e2e::Console::kAdminPassword));
  EXPECT_FALSE(logs_in("admin", "Hacked-1"));
  EXPECT_EQ(call("GET", "/api/v1/role/1").at("data").at("roleKey"), "admin");
}

TEST_P(RoleRights, AManagerStillManagesWhatLiesWithinItsRights) {
  const std::string staff = uid("staff"), viewer = role("viewer");
  // Counterpart to the refused steps: the same endpoints, aimed at a user and a role within mgr's
  // rights. Scopes "3", "5" and "2" with its own department 1 may be handed on. Its own role may
  // be changed as long as the scope stays "3". The deletes come last because the earlier steps
  // need "staff" and "viewer" live.
  struct Step {
    std::string what, method, target, body, done;
  } steps[] = {
      {"reset", "PUT", "/api/v1/user/pwd/reset", R"({"userId":)" + staff + R"(,"password":"p2"})", "更新成功"},
      {"status", "PUT", "/api/v1/user/status", R"({"userId":)" + staff + R"(,"status":"1"})", "更新成功"},
      {"change", "PUT", "/api/v1/sys-user", change(staff, "staff", role_.at("viewer"), "r9"), "更新成功"},
      {"its own department", "PUT", "/api/v1/roledatascope",
       R"({"roleId":)" + viewer + R"(,"dataScope":"2","deptIds":[1,13]})", "操作成功"},
      {"its own rows", "PUT", "/api/v1/roledatascope", R"({"roleId":)" + viewer + R"(,"dataScope":"5"})", "操作成功"},
      {"its own department's scope", "PUT", "/api/v1/roledatascope", R"({"roleId":)" + viewer + R"(,"dataScope":"3"})",
       "操作成功"},
      {"a role status", "PUT", "/api/v1/role-status", R"({"roleId":)" + viewer + R"(,"status":"1"})",
       "更新角色 " + viewer + " 状态成功！"},
      {"a role key", "PUT", "/api/v1/role/" + viewer,
       R"({"roleName":"V","roleKey":"viewer2","dataScope":"3","menuIds":[801]})", "更新成功"},
      {"a narrow new role", "POST", "/api/v1/role",
       R"({"roleName":"N","roleKey":"narrow","dataScope":"5","menuIds":[801]})", "创建成功"},
      {"its own role, scope kept", "PUT", "/api/v1/role/" + role("mgr"),
       R"({"roleName":"M2","roleKey":"mgr","dataScope":"3","menuIds":[801,805,806]})", "更新成功"},
      {"a user delete", "DELETE", "/api/v1/sys-user", R"({"ids":[)" + staff + "]}", "删除成功"},
      {"a role delete", "DELETE", "/api/v1/role", R"({"ids":[)" + viewer + "]}",
       "删除角色角色 [" + viewer + "] 状态成功！"},
  };
  for (const auto& step : steps) EXPECT_EQ(Msg(as_mgr(step.method, step.target, step.body)), step.done) << step.what;
  // The password was reset and the status and remark written before the
  // delete; the role took what it was given.
  EXPECT_EQ(scalar("SELECT status FROM sys_user WHERE user_id = " + staff), "1");
  EXPECT_EQ(scalar("SELECT remark FROM sys_user WHERE user_id = " + staff), "r9");
  EXPECT_EQ(scalar("SELECT role_key FROM sys_role WHERE role_id = " + viewer), "viewer2");
  EXPECT_EQ(scalar("SELECT data_scope FROM sys_role WHERE role_key = 'narrow'"), "5");
  EXPECT_EQ(scalar("SELECT role_name FROM sys_role WHERE role_key = 'mgr'"), "M2");
  // Deleting the role also took away its department links, here those from the scope change to
  // department 1.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_role_dept WHERE role_id = " + viewer), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_user WHERE deleted_at IS NULL AND user_id = " + staff), 0);
}

TEST_P(RoleRights, AnAdminStillTakesEveryStep) {
  // Steps disable, rename and delete role 1 and delete user 1, each of which
  // ends the tokens of user 1: the steps are taken by an admin of a role of
  // its own.
  db().Exec(
      "INSERT INTO sys_role (role_name, status, role_key, role_sort, flag, remark, admin, data_scope, create_by, "
      "update_by, created_at, updated_at) VALUES ('root', '2', 'admin', 1, '', '', TRUE, '1', 1, 1, CURRENT_TIMESTAMP, "
      "CURRENT_TIMESTAMP)");
  // The row was inserted last with a generated id, so the highest id is the new one. It goes in by
  // SQL because the API refuses a second role with a key already in use.
  const int64_t root_role = count("SELECT MAX(role_id) FROM sys_role");
  ASSERT_EQ(Msg(call("POST", "/api/v1/sys-user", user("root", root_role))), "创建成功");
  const std::string root =
      e2e::Console::TokenFor(count("SELECT user_id FROM sys_user WHERE username = 'root'"), "admin", root_role);
  for (const auto& step : escalation())
    EXPECT_EQ(Msg(console_->CallAs(root, step.method, step.target, step.body)), step.done) << step.what;
  // Three steps set this scope in turn, "1", then "2", then "1" again through the role update, so
  // the final value shows that the last of them was stored.
  EXPECT_EQ(scalar("SELECT data_scope FROM sys_role WHERE role_id = " + role("mgr")), "1");
  EXPECT_EQ(scalar("SELECT role_key FROM sys_role WHERE role_id = 1"), "admin2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_role WHERE deleted_at IS NULL AND role_id = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_user WHERE deleted_at IS NULL AND user_id IN (1, " + uid("staff") + ")"),
            0);
}

INSTANTIATE_TEST_SUITE_P(Servers, RoleRights, ::testing::Values("mysql", "postgres"));

constexpr const char* kDeptBeyond = "无权分配该部门：该部门超出了您自己的数据范围";
constexpr const char* kOwnDept = "无权修改自己的部门";

// Where a manager may put users, by its data scope: mgr1 sits in
// department 11 (below 1, with 14 below it; 12 is its sibling) and made
// its own row and the user "crew" of department 11.
class UserPlacement : public RoleRights {
 protected:
  // mgr1 is moved to department 11 by SQL and marked as the creator of its own row; "crew" is then
  // created with mgr1's token, so both rows count as its own. The order matters: the token must
  // already belong to a user of department 11 when it creates "crew" there under scope "3".
  void SetUp() override {
    RoleRights::SetUp();
    // A failed ASSERT in the parent's SetUp only leaves that function. Without this check the code
    // would go on with user ids that were never stored.
    if (HasFatalFailure()) return;
    db().Exec(
        "INSERT INTO sys_dept (dept_id, parent_id, dept_path, dept_name, sort, leader, phone, email, status, "
        "create_by, update_by, created_at, updated_at) VALUES (14, 11, '/0/1/11/14/', 'east', 1, 'd', '', '', 2, 1, "
        "1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    db().Exec("UPDATE sys_user SET dept_id = 11, create_by = " + uid("mgr1") + " WHERE user_id = " + uid("mgr1"));
    // Its menu 806 lists the users too.
    db().Exec(
        "INSERT INTO sys_api (id, handle, title, path, action, type, created_at, updated_at) VALUES (921, "
        "'SysUser.GetPage', 'u', '/api/v1/sys-user', 'GET', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    db().Exec("INSERT INTO sys_menu_api_rule (sys_menu_menu_id, sys_api_id) VALUES (806, 921)");
    // A link added by SQL does not reach the rules, which were written when mgr was created.
    // Saving the role again with the same values builds them anew, now with GET on the user path.
    ASSERT_EQ(Msg(call("PUT", "/api/v1/role/" + role("mgr"),
                       R"({"roleName":"M","roleKey":"mgr","dataScope":"3","menuIds":[801,805,806]})")),
              "更新成功");
    ASSERT_EQ(Msg(as_mgr("POST", "/api/v1/sys-user", placed("crew", 11))), "创建成功");
    user_["crew"] = count("SELECT user_id FROM sys_user WHERE username = 'crew'");
  }
  // mgr's data scope `code` with the department links `links`.
  void set_scope(const std::string& code, const std::vector<int>& links) {
    // Goes past the API on purpose: the tests need scopes and links that mgr could not set for
    // itself. The old links are deleted first so that no case inherits departments from the one
    // before.
    db().Exec("UPDATE sys_role SET data_scope = '" + code + "' WHERE role_id = " + role("mgr"));
    db().Exec("DELETE FROM sys_role_dept WHERE role_id = " + role("mgr"));
    for (int dept : links)
      db().Exec("INSERT INTO sys_role_dept (role_id, dept_id) VALUES (" + role("mgr") + ", " + std::to_string(dept) +
                ")");
  }
  // A new user of role "viewer" (within mgr's rights) in department `dept`.
  std::string placed(const std::string& name, int dept) {
    return R"({"username":")" + name + R"(","password":"p1","nickName":"N","phone":"1","email":"x","deptId":)" +
           std::to_string(dept) + R"(,"roleId":)" + role("viewer") + R"(,"status":"2"})";
  }
  // The user `name` moved to department `dept`, its role kept.
  std::string moved(const std::string& name, int dept) {
    return R"({"userId":)" + uid(name) + R"(,"username":")" + name +
           R"(","nickName":"N3","phone":"1","email":"x","deptId":)" + std::to_string(dept) + R"(,"roleId":0})";
  }
  std::string dept_of(const std::string& name) {
    return scalar("SELECT dept_id FROM sys_user WHERE deleted_at IS NULL AND username = '" + name + "'");
  }
};

TEST_P(UserPlacement, AManagerPutsUsersOnlyWhereItsScopeSeesAndNeverMovesItself) {
  // Expected reach from department 11: scope 3 sees 11 alone, 4 adds 14 below it but not the
  // sibling 12, and 2 sees just the linked departments, not even its own when that is unlinked.
  // Scope 5 allows placing in 11 only, and 1 allows any department. Moving itself is refused under
  // each scope tried, even under 1, while saving itself unchanged in 11 is done.
  struct Case {
    std::string scope;
    std::vector<int> links;
    std::string what, method, user;  // POST: a new user of that name; PUT: a move of that user
    int dept;
    const char* refused;  // nullptr: done
  } cases[] = {
      {"3", {}, "a new user in its department", "POST", "n1", 11, nullptr},
      {"3", {}, "a new user in the department below", "POST", "n2", 14, kDeptBeyond},
      {"3", {}, "a new user in the sibling", "POST", "n3", 12, kDeptBeyond},
      {"3", {}, "a new user at the top", "POST", "Ymgr", 1, kDeptBeyond},
      {"3", {}, "a user of its own to the sibling", "PUT", "crew", 12, kDeptBeyond},
      {"3", {}, "a user of its own to the top", "PUT", "crew", 1, kDeptBeyond},
      {"3", {}, "a user of its own left where it is", "PUT", "crew", 11, nullptr},
      {"3", {}, "itself to the top", "PUT", "mgr1", 1, kOwnDept},
      {"3", {}, "itself left where it is", "PUT", "mgr1", 11, nullptr},
      {"4", {}, "a new user in the department below", "POST", "n4", 14, nullptr},
      {"4", {}, "a user of its own below", "PUT", "crew", 14, nullptr},
      {"4", {}, "a new user in the sibling", "POST", "n5", 12, kDeptBeyond},
      {"4", {}, "itself below", "PUT", "mgr1", 14, kOwnDept},
      {"2", {12, 14}, "a new user in a linked department", "POST", "n6", 12, nullptr},
      {"2", {12, 14}, "a new user in its own, unlinked department", "POST", "n7", 11, kDeptBeyond},
      {"2", {}, "a new user with no link at all", "POST", "n8", 11, kDeptBeyond},
      {"5", {}, "a new user in its own department", "POST", "n9", 11, nullptr},
      {"5", {}, "a new user in the department below", "POST", "n10", 14, kDeptBeyond},
      {"5", {}, "a user of its own below", "PUT", "crew", 14, kDeptBeyond},
      {"5", {}, "itself to the sibling", "PUT", "mgr1", 12, kOwnDept},
      {"1", {}, "a new user at the top", "POST", "n11", 1, nullptr},
      {"1", {}, "a user of its own to the sibling", "PUT", "crew", 12, nullptr},
      {"1", {}, "itself to the top", "PUT", "mgr1", 1, kOwnDept},
  };
  for (const auto& k : cases) {
    const std::string what = "scope " + k.scope + ": " + k.what;
    set_scope(k.scope, k.links);
    // An allowed case may have moved "crew", for example to 14 under scope 4, so both users go
    // back to 11 before each case. The snapshot is taken after this and after set_scope, so that
    // it holds only what the request could change.
    db().Exec("UPDATE sys_user SET dept_id = 11 WHERE user_id IN (" + uid("mgr1") + ", " + uid("crew") + ")");
    const std::string before = guarded_rows();
    auto a = as_mgr(k.method, "/api/v1/sys-user", k.method == "POST" ? placed(k.user, k.dept) : moved(k.user, k.dept));
    if (k.refused) {
      EXPECT_EQ(a.at("code"), 500) << what << a;
      EXPECT_EQ(Msg(a), k.refused) << what;
      EXPECT_EQ(guarded_rows(), before) << what;
    } else {
      EXPECT_EQ(a.at("code"), 200) << what << a;
      // For a new user this checks the department it was created in, for a move the department it
      // ended in; both are read from the live row of that name.
      EXPECT_EQ(dept_of(k.user), std::to_string(k.dept)) << what;
    }
  }
  // The admin puts anyone anywhere, the manager included.
  EXPECT_EQ(Msg(call("PUT", "/api/v1/sys-user", moved("mgr1", 12))), "更新成功");
  EXPECT_EQ(dept_of("mgr1"), "12");
}

TEST_P(UserPlacement, AListFilteredByDepartmentShowsNoUserBeyondTheManagersView) {
  set_scope("3", {});
  // Every user sits below department 1, so the filter "1" matches them all.
  auto page = as_mgr("GET", "/api/v1/sys-user?deptId=1&pageSize=100");
  ASSERT_EQ(page.at("code"), 200) << page;
  std::set<std::string> names;
  for (const auto& u : page.at("data").at("list").as_array()) names.insert(std::string(u.at("username").as_string()));
  // Under scope 3 only the users of department 11 are visible. "staff", "boss" and the admin sit
  // in department 1 and match the filter, yet must not appear: a filter can narrow the manager's
  // view but not widen it.
  EXPECT_EQ(names, (std::set<std::string>{"mgr1", "crew"}));
  // The admin sees all five: admin, mgr1, staff, boss and crew.
  EXPECT_EQ(call("GET", "/api/v1/sys-user?deptId=1&pageSize=100").at("data").at("count"), 5);
}

INSTANTIATE_TEST_SUITE_P(Servers, UserPlacement, ::testing::Values("mysql", "postgres"));

// Two server processes on one console database and one cache Redis: a role
// change made through the first reaches the policy engine of the second.
class RoleAcrossInstances : public RoleArea {
 protected:
  // Starts the first server with a Redis cache setting, seeds, then starts a second server on the
  // same database and the same Redis. It returns only once the second has shown that it receives
  // notices; otherwise a role change could be published before anyone listens, and the test would
  // fail by chance.
  void SetUp() override {
    const std::string cache = "  cache: {redis: {addr: '" + e2e::RequiredEnv("BRANDEL_REDIS_ADDR") + "'}}\n";
    Start({.extra_settings = cache});
    Seed();
    e2e::BrandelServer::Options o;
    o.port = e2e::FreePort();
    o.settings = e2e::DefaultSettingsOn(db(), o.port, "dev", cache);
    // At level info the second logs each notice it takes.
    o.settings.replace(o.settings.find("level: warn"), 11, "level: info");
    second_ = std::make_unique<e2e::BrandelServer>(std::move(o));
    ASSERT_TRUE(second_->Start()) << second_->Out() << second_->Err();
    const std::string redis = e2e::RequiredEnv("BRANDEL_REDIS_ADDR");
    // Only the port of the address is handed to redis-cli, so the tool must be installed and Redis
    // must be reachable on its default host.
    const std::string publish =
        "redis-cli -p " + redis.substr(redis.find(':') + 1) + " PUBLISH /casbin listening >/dev/null";
    // It subscribes in the background: it listens once it logs a notice.
    bool listening = false;
    // Redis does not keep published messages for later subscribers, so a notice sent too early is
    // lost. It is therefore published again on each round, with up to one second to see it in the
    // log, for at most 30 rounds.
    for (int i = 0; i < 30 && !listening; ++i) {
      ASSERT_EQ(std::system(publish.c_str()), 0);
      listening = wait_until(
          1s, [&] { return second_->Out().find("casbin updateCallback msg: listening") != std::string::npos; });
    }
    ASSERT_TRUE(listening) << second_->Out() << second_->Err();
  }

  // Whether `done` holds within `limit`, asked every 20 ms.
  static bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    return testsupport::WaitUntil(done, limit, 20ms);
  }
  // The code of GET /api/v1/post on the second for a user of role `key`.
  int64_t code_on_second(const std::string& key) {
    // Gives 0 when the request fails, the body is not JSON, or there is no integer code. That is
    // neither 200 nor 401, so a wait simply asks again instead of ending on a broken answer.
    auto r = e2e::Call(second_->port(), "GET", "/api/v1/post",
                       {{"Authorization", "Bearer " + console_->TokenOfRole(key, e2e::Console::MissingRole::kLeave)}});
    if (!r) return 0;
    boost::system::error_code ec;
    auto v = boost::json::parse(r->body, ec);
    const auto* code = !ec && v.is_object() ? v.as_object().if_contains("code") : nullptr;
    return code && code->is_int64() ? code->as_int64() : 0;
  }

  // As a member of the derived class it is destroyed before the members of the base fixture.
  std::unique_ptr<e2e::BrandelServer> second_;
};

TEST_P(RoleAcrossInstances, ACreatedRoleIsLetThroughAndADeletedOneRefusedByTheOther) {
  // Baseline: without the role the second server answers 401, so a later 200 must come from the
  // role created through the first.
  ASSERT_EQ(code_on_second("editor"), 401);
  const int64_t id = create(R"({"roleName":"E","roleKey":"editor","menuIds":[801]})");
  // The first server answers before the second has necessarily taken the change, so the test polls
  // for up to two seconds. A single request could fail although all is well.
  EXPECT_TRUE(wait_until(2s, [&] { return code_on_second("editor") == 200; })) << second_->Out();

  auto removed = call("DELETE", "/api/v1/role", R"({"ids":[)" + std::to_string(id) + "]}");
  ASSERT_EQ(removed.at("code"), 200) << removed;
  EXPECT_TRUE(wait_until(2s, [&] { return code_on_second("editor") == 401; })) << second_->Out();
}

INSTANTIATE_TEST_SUITE_P(Servers, RoleAcrossInstances, ::testing::Values("mysql"));

}  // namespace
