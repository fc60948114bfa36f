// Console users: the accounts operators log in with. The login reads these
// rows with a view of its own and relies on the columns, the status "2" and
// the bcrypt form of the password column.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/models/sys_dept.h"
#include "common/models/models.h"
#include "common/service/error.h"

namespace app::admin::models {

namespace rec = platform::record;

struct SysUser : common::models::Stored<SysUser>, common::models::ControlBy, common::models::ModelTime {
  int64_t UserId = 0;
  std::string Username;  // unique among live rows (the create keeps it so)
  std::string Password;  // the bcrypt hash, or empty (no login accepts it)
  std::string NickName;
  std::string Phone;
  int64_t RoleId = 0;
  std::string Salt;  // never set here; written back as read
  std::string Avatar;
  std::string Sex;
  std::string Email;
  int64_t DeptId = 0;
  int64_t PostId = 0;
  std::string Remark;
  std::string Status;  // "2" lets the login accept the user
  // Not stored: after a read, the one-element lists of DeptId, PostId, RoleId.
  std::vector<int64_t> DeptIds, PostIds, RoleIds;
  // The user's department where a read loads it; null otherwise.
  std::optional<models::SysDept> Dept;

  static constexpr std::string_view kTable = "sys_user";
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysUser, UserId, {.flags = rec::kKey | rec::kAutoIncrement}),
                 BRANDEL_FIELD(SysUser, Username, {.size = 64}),
                 BRANDEL_FIELD(SysUser, Password, {.flags = rec::kNoJson, .size = 128}),
                 BRANDEL_FIELD(SysUser, NickName, {.size = 128}), BRANDEL_FIELD(SysUser, Phone, {.size = 11}),
                 BRANDEL_FIELD(SysUser, RoleId, {.size = 20}),
                 BRANDEL_FIELD(SysUser, Salt, {.flags = rec::kNoJson, .size = 255}),
                 BRANDEL_FIELD(SysUser, Avatar, {.size = 255}), BRANDEL_FIELD(SysUser, Sex, {.size = 255}),
                 BRANDEL_FIELD(SysUser, Email, {.size = 128}), BRANDEL_FIELD(SysUser, DeptId, {.size = 20}),
                 BRANDEL_FIELD(SysUser, PostId, {.size = 20}), BRANDEL_FIELD(SysUser, Remark, {.size = 255}),
                 BRANDEL_FIELD(SysUser, Status, {.size = 4}),
                 BRANDEL_FIELD(SysUser, DeptIds, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysUser, PostIds, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysUser, RoleIds, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysUser, Dept, {.flags = rec::kNoColumn})},
      ControlBy::kFields, ModelTime::kFields);

  // The record layer runs no hooks of its own: every write and read of a
  // user goes through these, so that a password is hashed exactly once.
  //
  // Replaces a non-empty Password by its bcrypt hash (cost 10); a password
  // bcrypt refuses (over 72 bytes) is the error, and Password stays.
  common::service::Result<> Encrypt();
  common::service::Result<> BeforeCreate() { return Encrypt(); }
  // Hashes whatever Password holds: a write of a read row either leaves the
  // password column out or first puts the new plain password here.
  common::service::Result<> BeforeUpdate() { return Encrypt(); }
  void AfterFind() {
    DeptIds = {DeptId};
    PostIds = {PostId};
    RoleIds = {RoleId};
  }
};

}  // namespace app::admin::models
