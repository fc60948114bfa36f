// The rules a role's menu selection becomes, and what one role's rights hold
// of another's.
#include "app/admin/service/sys_role.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

namespace models = app::admin::models;
using platform::policy::Rule;

// MenuId keeps its default here, so a test that reads menu keys has to set it on the result.
models::SysMenu menu(std::vector<std::pair<std::string, std::string>> apis) {
  models::SysMenu m;
  for (auto& [path, action] : apis) {
    models::SysApi api;
    api.Path = path;
    api.Action = action;
    m.SysApi.push_back(api);
  }
  return m;
}

// PolicyRows walks the menus in order and each menu's APIs in order, and keeps the first of any
// rules equal in path and method. The expected vectors are compared element by element, so a
// change of order fails as well as a missing rule.
TEST(PolicyRows, OneRulePerPathAndMethodInTheOrderOfMenusAndTheirApis) {
  struct Case {
    const char* name;
    std::vector<models::SysMenu> menus;
    std::vector<Rule> rules;
  };
  // In the last case five API rows give four rules: the second PUT on /api/v1/post/:id repeats the
  // first and is dropped. The "*" on /api/v1/post stays a rule of its own beside GET and POST,
  // neither replacing them nor being absorbed.
  const Case cases[] = {
      {"no menus", {}, {}},
      {"menus without API rows", {menu({}), menu({})}, {}},
      {"two menus, one API",
       {menu({{"/api/v1/post", "GET"}}), menu({{"/api/v1/post", "GET"}})},
       {{"ed", "/api/v1/post", "GET"}}},
      {"order kept, methods apart",
       {menu({{"/api/v1/post/:id", "PUT"}, {"/api/v1/post", "GET"}}),
        menu({{"/api/v1/post", "POST"}, {"/api/v1/post/:id", "PUT"}, {"/api/v1/post", "*"}})},
       {{"ed", "/api/v1/post/:id", "PUT"},
        {"ed", "/api/v1/post", "GET"},
        {"ed", "/api/v1/post", "POST"},
        {"ed", "/api/v1/post", "*"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::admin::service::PolicyRows("ed", c.menus), c.rules) << c.name;
}

using app::admin::service::Rights;

TEST(Rights, CoverOnlyWhatTheyHold) {
  // The flag alone stands for every menu and rule; the two sets stay empty, so Covers cannot
  // decide by comparing sets when it is set.
  const Rights admin{.all = true};
  // The "*" on /api/v1/dept covers a DELETE there, but GET on /api/v1/post does not cover "*" on
  // that path. A rule for /api/v1/post does not reach /api/v1/post/:id either.
  const Rights editor{.menus = {1, 2}, .rules = {{"/api/v1/post", "GET"}, {"/api/v1/dept", "*"}}};
  struct Case {
    const char* name;
    Rights giver, given;
    bool covered;
  } cases[] = {
      {"admin gives admin", admin, admin, true},
      {"admin gives any", admin, editor, true},
      {"nobody else gives admin", editor, admin, false},
      {"its own", editor, editor, true},
      {"nothing", Rights{}, Rights{}, true},
      {"fewer menus and rules", editor, Rights{.menus = {2}, .rules = {{"/api/v1/post", "GET"}}}, true},
      {"a menu it lacks", editor, Rights{.menus = {3}}, false},
      {"another method", editor, Rights{.rules = {{"/api/v1/post", "POST"}}}, false},
      {"every method held", editor, Rights{.rules = {{"/api/v1/dept", "DELETE"}}}, true},
      {"every method not held", editor, Rights{.rules = {{"/api/v1/post", "*"}}}, false},
      {"another path", editor, Rights{.rules = {{"/api/v1/post/:id", "GET"}}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.giver.Covers(c.given), c.covered) << c.name;
}

TEST(Rights, OfASelectionAreItsMenusAndTheirRules) {
  // Only m1 has APIs, so m2 can add nothing but its key 9 to the rights.
  auto m1 = menu({{"/api/v1/post", "GET"}, {"/api/v1/post", "POST"}});
  m1.MenuId = 7;
  auto m2 = menu({});
  m2.MenuId = 9;
  const Rights r = app::admin::service::RightsOfSelection("ed", {m1, m2});
  EXPECT_FALSE(r.all);
  EXPECT_EQ(r.menus, (std::set<int64_t>{7, 9}));
  // The pairs leave out the role key "ed", which the rules from PolicyRows carry, so rights of
  // different roles can be compared.
  EXPECT_EQ(r.rules,
            (std::set<std::pair<std::string, std::string>>{{"/api/v1/post", "GET"}, {"/api/v1/post", "POST"}}));
  // The role key "admin" sets the flag by itself, even with nothing selected.
  EXPECT_TRUE(app::admin::service::RightsOfSelection("admin", {}).all);
}

}  // namespace
