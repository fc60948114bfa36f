// The request records of the roles area.
#pragma once

#include <vector>

#include "app/admin/models/sys_dept.h"
#include "app/admin/models/sys_menu.h"
#include "app/admin/models/sys_role.h"
#include "common/dto/pagination.h"
#include "common/models/models.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

// Every search field an exact condition on "sys_role".
struct SysRoleGetPageReq {
  static constexpr std::string_view kTable = models::SysRole::kTable;
  common::dto::Pagination Pagination;
  int64_t RoleId = 0;
  std::string RoleName, Status, RoleKey;
  int64_t RoleSort = 0;
  std::string Flag, Remark;
  bool Admin = false;
  std::string DataScope;
  // None of the tags names a column or a table, so each condition rests on the field's own name
  // and on kTable; renaming a field changes what is searched.
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysRoleGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysRoleGetPageReq, RoleId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysRoleGetPageReq, RoleName, {.search = "type:exact"}),
      BRANDEL_FIELD(SysRoleGetPageReq, Status, {.search = "type:exact"}),
      BRANDEL_FIELD(SysRoleGetPageReq, RoleKey, {.search = "type:exact"}),
      BRANDEL_FIELD(SysRoleGetPageReq, RoleSort, {.search = "type:exact"}),
      BRANDEL_FIELD(SysRoleGetPageReq, Flag, {.search = "type:exact"}),
      BRANDEL_FIELD(SysRoleGetPageReq, Remark, {.search = "type:exact"}),
      BRANDEL_FIELD(SysRoleGetPageReq, Admin, {.search = "type:exact"}),
      BRANDEL_FIELD(SysRoleGetPageReq, DataScope, {.search = "type:exact"}),
  };
};

// Create and update. The key comes from the body key "roleId" and, on
// update, from the path key "id" (bound first, so a body key wins).
struct SysRoleInsertReq : common::models::ControlBy {
  int64_t RoleId = 0;
  std::string RoleName, Status, RoleKey;
  int64_t RoleSort = 0;
  std::string Flag, Remark;
  bool Admin = false;
  std::string DataScope;
  // The models:: prefix is needed: the member takes the name of its own type, here and for SysDept
  // below.
  std::vector<models::SysMenu> SysMenu;
  std::vector<int64_t> MenuIds;  // the selected menus
  // Departments to link, by their keys; their other fields are not read.
  std::vector<models::SysDept> SysDept;
  std::vector<int64_t> DeptIds;
  // No field carries a validate rule, so an absent one arrives as its default and Generate writes
  // that default.
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{BRANDEL_FIELD(SysRoleInsertReq, RoleId, {.form = "id"}),
                                BRANDEL_FIELD(SysRoleInsertReq, RoleName), BRANDEL_FIELD(SysRoleInsertReq, Status),
                                BRANDEL_FIELD(SysRoleInsertReq, RoleKey), BRANDEL_FIELD(SysRoleInsertReq, RoleSort),
                                BRANDEL_FIELD(SysRoleInsertReq, Flag), BRANDEL_FIELD(SysRoleInsertReq, Remark),
                                BRANDEL_FIELD(SysRoleInsertReq, Admin), BRANDEL_FIELD(SysRoleInsertReq, DataScope),
                                BRANDEL_FIELD(SysRoleInsertReq, SysMenu), BRANDEL_FIELD(SysRoleInsertReq, MenuIds),
                                BRANDEL_FIELD(SysRoleInsertReq, SysDept), BRANDEL_FIELD(SysRoleInsertReq, DeptIds)},
                     ControlBy::kFields);

  // Every editable column, empty values included, the key when given; the
  // id lists and the changer ids stay behind.
  void Generate(models::SysRole& role) const {
    // Key 0 means none was given: laid over role 7 it leaves 7, while a request with 9 makes the
    // record role 9.
    if (RoleId != 0) role.RoleId = RoleId;
    // Assigned without a test for empty, so a request that omits Remark blanks the role's remark;
    // a caller has to send the whole record, not just the changes.
    role.RoleName = RoleName;
    role.Status = Status;
    role.RoleKey = RoleKey;
    role.RoleSort = RoleSort;
    role.Flag = Flag;
    role.Remark = Remark;
    role.Admin = Admin;
    role.DataScope = DataScope;
  }
};
// Adds no member, so Generate and the optional key work as on create.
struct SysRoleUpdateReq : SysRoleInsertReq {};

// The status switch of one role. Its Generate sets nothing but the key and Status, so laid over a
// loaded role it keeps the name, the data scope and the rest.
struct UpdateStatusReq : common::models::ControlBy {
  int64_t RoleId = 0;
  std::string Status;
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(UpdateStatusReq, RoleId), BRANDEL_FIELD(UpdateStatusReq, Status)}, ControlBy::kFields);
  void Generate(models::SysRole& role) const {
    if (RoleId != 0) role.RoleId = RoleId;
    role.Status = Status;
  }
};

// Carries keys alone, with neither the ControlBy ids nor a Generate.
struct SysRoleDeleteReq {
  std::vector<int64_t> Ids;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(SysRoleDeleteReq, Ids)};
};

struct RoleDataScopeReq {
  int64_t RoleId = 0;
  std::string DataScope;
  std::vector<int64_t> DeptIds;
  // The department ids are the one optional part: without them DeptIds stays empty, and Generate
  // hands that empty list on.
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(RoleDataScopeReq, RoleId, {.validate = "required"}),
                                             BRANDEL_FIELD(RoleDataScopeReq, DataScope, {.validate = "required"}),
                                             BRANDEL_FIELD(RoleDataScopeReq, DeptIds)};
  // Unlike the create request's Generate, this one carries the department ids into the role.
  void Generate(models::SysRole& role) const {
    if (RoleId != 0) role.RoleId = RoleId;
    role.DataScope = DataScope;
    // Replaces the list rather than adding to it: departments 1 and 2 in the role and 3 in the
    // request leave only 3.
    role.DeptIds = DeptIds;
  }
};

}  // namespace app::admin::service::dto
