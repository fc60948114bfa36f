/*
 * Checks how underscore-separated names become class, camel and dash forms, by running one table
 * of names through the three functions.
 */
#include "app/other/models/tools/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace app::other::models::tools;

TEST(Names, ClassCamelAndDashForms) {
  struct Case {
    std::string name, class_form, camel_form, dash_form;
  };
  // Only a part's first letter is changed: "user_ID" keeps its "ID", and "ID" in camel form is
  // "iD". In "_x" the first part is empty, so x counts as a later part and is raised even in camel
  // form.
  const std::vector<Case> cases = {
      {"sys_user", "SysUser", "sysUser", "sys-user"},
      {"sys_user_info", "SysUserInfo", "sysUserInfo", "sys-user-info"},
      {"user_ID", "UserID", "userID", "user-ID"},
      {"ID", "ID", "iD", "ID"},
      {"id", "Id", "id", "id"},
      {"Sys_Dept", "SysDept", "sysDept", "Sys-Dept"},
      // Empty parts add nothing.
      {"a__b", "AB", "aB", "a--b"},
      {"_x", "X", "X", "-x"},
      {"x_", "X", "x", "x-"},
      {"_", "", "", "-"},
      {"", "", "", ""},
      // Only ASCII letters change case; other bytes are kept as they are.
      {"9lives_éte", "9lives\xC3\xA9te", "9lives\xC3\xA9te", "9lives-\xC3\xA9te"},
      {"t_1x", "T1x", "t1x", "t-1x"},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(ClassForm(t.name), t.class_form) << t.name;
    EXPECT_EQ(CamelForm(t.name), t.camel_form) << t.name;
    EXPECT_EQ(DashForm(t.name), t.dash_form) << t.name;
  }
}

}  // namespace
