// The rules a role's menu selection becomes.
#include "app/admin/service/sys_role.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace models = app::admin::models;
using platform::policy::Rule;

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

TEST(PolicyRows, OneRulePerPathAndMethodInTheOrderOfMenusAndTheirApis) {
  struct Case {
    const char* name;
    std::vector<models::SysMenu> menus;
    std::vector<Rule> rules;
  };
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

}  // namespace
