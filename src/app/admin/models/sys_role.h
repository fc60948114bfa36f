// Roles: what their users may call (access policies), see (menus) and read
// (data scope, with the departments of a custom scope).
#pragma once

#include <optional>
#include <vector>

#include "app/admin/models/sys_dept.h"
#include "app/admin/models/sys_menu.h"
#include "common/models/models.h"

namespace app::admin::models {

namespace rec = platform::record;

struct SysRole : common::models::Stored<SysRole>, common::models::ControlBy, common::models::ModelTime {
  int64_t RoleId = 0;
  std::string RoleName;
  std::string Status;
  std::string RoleKey;  // the subject of the role's access policies; "admin" is the super role
  int64_t RoleSort = 0;
  std::string Flag;
  std::string Remark;
  bool Admin = false;
  std::string DataScope;  // data scope code "1" to "5"
  std::string Params;
  std::optional<std::vector<int64_t>> MenuIds;
  std::optional<std::vector<int64_t>> DeptIds;
  // The linked rows ("sys_role_dept", "sys_role_menu"); null unless loaded.
  std::optional<std::vector<models::SysDept>> SysDept;
  std::optional<std::vector<models::SysMenu>> SysMenu;

  static constexpr std::string_view kTable = "sys_role";
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysRole, RoleId, {.flags = rec::kKey | rec::kAutoIncrement}),
                 BRANDEL_FIELD(SysRole, RoleName, {.size = 128}), BRANDEL_FIELD(SysRole, Status, {.size = 4}),
                 BRANDEL_FIELD(SysRole, RoleKey, {.size = 128}), BRANDEL_FIELD(SysRole, RoleSort),
                 BRANDEL_FIELD(SysRole, Flag, {.size = 128}), BRANDEL_FIELD(SysRole, Remark, {.size = 255}),
                 BRANDEL_FIELD(SysRole, Admin, {.size = 4}), BRANDEL_FIELD(SysRole, DataScope, {.size = 128}),
                 BRANDEL_FIELD(SysRole, Params, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysRole, MenuIds, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysRole, DeptIds, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysRole, SysDept, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysRole, SysMenu, {.flags = rec::kNoColumn})},
      ControlBy::kFields, ModelTime::kFields);
};

// A row of "sys_role_menu": a role (its RoleId) linked to a menu.
struct SysRoleMenu {
  int64_t RoleId = 0;
  int64_t MenuId = 0;
  static constexpr std::string_view kTable = "sys_role_menu";
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(SysRoleMenu, RoleId), BRANDEL_FIELD(SysRoleMenu, MenuId)};
};

// A row of "sys_role_dept": a role linked to a department of its custom
// data scope.
struct SysRoleDept {
  int64_t RoleId = 0;
  int64_t DeptId = 0;
  static constexpr std::string_view kTable = "sys_role_dept";
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(SysRoleDept, RoleId), BRANDEL_FIELD(SysRoleDept, DeptId)};
};

}  // namespace app::admin::models
