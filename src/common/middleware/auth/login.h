// The login's own records and steps: the request, read-only views of
// "sys_user" and "sys_role" (their writers are the console areas), the user
// look-up with the password check, and the login-log record.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <tuple>
#include <vector>

#include "common/global/runtime.h"
#include "common/models/models.h"
#include "platform/http/context.h"
#include "platform/json/record.h"
#include "platform/sql/database.h"

namespace common::middleware {

namespace rec = platform::record;

// The login request: JSON keys "username", "password", "code", "uuid"
// (without regard to case), or the form fields "UserName", "Password",
// "Code", "UUID"; all four required.
struct Login {
  std::string Username;
  std::string Password;
  std::string Code;
  std::string UUID;
  static constexpr auto kFields = std::tuple{
      rec::field(&Login::Username, "Username", {.json = "username", .form = "UserName", .validate = "required"}),
      rec::field(&Login::Password, "Password", {.json = "password", .form = "Password", .validate = "required"}),
      rec::field(&Login::Code, "Code", {.json = "code", .form = "Code", .validate = "required"}),
      rec::field(&Login::UUID, "UUID", {.json = "uuid", .form = "UUID", .validate = "required"}),
  };
};

// Read-only view of a console user for the login.
struct SysUser : common::models::ControlBy, common::models::ModelTime {
  int64_t UserId = 0;
  std::string Username, Password, NickName, Phone;
  int64_t RoleId = 0;
  std::string Salt, Avatar, Sex, Email;
  int64_t DeptId = 0, PostId = 0;
  std::string Remark, Status;
  // Not columns: after a read, the one-element lists of DeptId, PostId, RoleId.
  std::vector<int64_t> DeptIds, PostIds, RoleIds;

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{
          rec::field(&SysUser::UserId, "UserId", {.json = "userId", .flags = rec::kKey | rec::kAutoIncrement}),
          rec::field(&SysUser::Username, "Username", {.json = "username"}),
          rec::field(&SysUser::Password, "Password", {.flags = rec::kNoJson}),
          rec::field(&SysUser::NickName, "NickName", {.json = "nickName"}),
          rec::field(&SysUser::Phone, "Phone", {.json = "phone"}),
          rec::field(&SysUser::RoleId, "RoleId", {.json = "roleId"}),
          rec::field(&SysUser::Salt, "Salt", {.flags = rec::kNoJson}),
          rec::field(&SysUser::Avatar, "Avatar", {.json = "avatar"}),
          rec::field(&SysUser::Sex, "Sex", {.json = "sex"}),
          rec::field(&SysUser::Email, "Email", {.json = "email"}),
          rec::field(&SysUser::DeptId, "DeptId", {.json = "deptId"}),
          rec::field(&SysUser::PostId, "PostId", {.json = "postId"}),
          rec::field(&SysUser::Remark, "Remark", {.json = "remark"}),
          rec::field(&SysUser::Status, "Status", {.json = "status"}),
      },
      common::models::ControlBy::kFields, common::models::ModelTime::kFields,
      std::tuple{
          rec::field(&SysUser::DeptIds, "DeptIds", {.json = "deptIds", .flags = rec::kNoColumn}),
          rec::field(&SysUser::PostIds, "PostIds", {.json = "postIds", .flags = rec::kNoColumn}),
          rec::field(&SysUser::RoleIds, "RoleIds", {.json = "roleIds", .flags = rec::kNoColumn}),
      });
};

// Read-only view of a console role for the login.
struct SysRole : common::models::ControlBy, common::models::ModelTime {
  int64_t RoleId = 0;
  std::string RoleName, Status, RoleKey;
  int64_t RoleSort = 0;
  std::string Flag, Remark;
  bool Admin = false;
  std::string DataScope;
  std::string Params;                     // not a column
  std::vector<int64_t> MenuIds, DeptIds;  // not columns

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{
          rec::field(&SysRole::RoleId, "RoleId", {.json = "roleId", .flags = rec::kKey | rec::kAutoIncrement}),
          rec::field(&SysRole::RoleName, "RoleName", {.json = "roleName"}),
          rec::field(&SysRole::Status, "Status", {.json = "status"}),
          rec::field(&SysRole::RoleKey, "RoleKey", {.json = "roleKey"}),
          rec::field(&SysRole::RoleSort, "RoleSort", {.json = "roleSort"}),
          rec::field(&SysRole::Flag, "Flag", {.json = "flag"}),
          rec::field(&SysRole::Remark, "Remark", {.json = "remark"}),
          rec::field(&SysRole::Admin, "Admin", {.json = "admin"}),
          rec::field(&SysRole::DataScope, "DataScope", {.json = "dataScope"}),
      },
      common::models::ControlBy::kFields, common::models::ModelTime::kFields,
      std::tuple{
          rec::field(&SysRole::Params, "Params", {.json = "params", .flags = rec::kNoColumn}),
          rec::field(&SysRole::MenuIds, "MenuIds", {.json = "menuIds", .flags = rec::kNoColumn}),
          rec::field(&SysRole::DeptIds, "DeptIds", {.json = "deptIds", .flags = rec::kNoColumn}),
      });
};

struct LoginResult {
  SysUser user;
  SysRole role;
};

struct LoginFailure {
  // True when no password check could start in time (every place taken):
  // the login is refused as busy, not as a wrong password.
  bool busy = false;
  std::string cause;
};

// The active user named `login.Username` (status "2"), its password checked
// against the stored bcrypt hash, and its role. The failing step's error
// line is already written.
std::expected<LoginResult, LoginFailure> GetUser(const Login& login, platform::sql::Database& db);

// Whether the user of `claims_user_id` still exists, is not deleted and has
// status "2" (a refresh must not renew the token of a disabled operator).
bool UserIsActive(int64_t user_id, platform::sql::Database& db, const platform::log::Logger& log);

// Puts the login-log record on "login_log_queue" of `runtime` for the
// request's host when `logger.enableddb` is on; does nothing otherwise.
void LoginLogToDB(global::Runtime& runtime, const platform::http::Context& c, std::string_view status,
                  std::string_view msg, std::string_view username);

}  // namespace common::middleware
