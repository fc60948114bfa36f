// The records of the console migrations: the applied-version table, the
// banned users, and the migrations' own views of the menu and API tables
// (which the seed scripts create; the migrations never do).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/json/record.h"
#include "platform/sql/executor.h"
#include "platform/sql/query.h"

namespace cmd::migrate::migration::models {

namespace rec = platform::record;
namespace sql = platform::sql;

// One applied version.
struct Migration {
  std::string Version;  // the version's 13-digit key
  rec::Time ApplyTime;  // set when the row is created
  static constexpr std::string_view kTable = "sys_migration";
  static constexpr auto kFields = std::tuple{
      rec::field(&Migration::Version, "Version", {.json = "version", .flags = rec::kKey}),
      rec::field(&Migration::ApplyTime, "ApplyTime", {.json = "applyTime", .flags = rec::kCreatedAt}),
  };
};

struct SysBanUser {
  int64_t Id = 0;
  std::string UserId;
  std::string Remark;
  int64_t CreateBy = 0;
  int64_t UpdateBy = 0;
  rec::Time CreatedAt;
  rec::Time UpdatedAt;
  rec::Time DeletedAt;
  static constexpr std::string_view kTable = "sys_ban_user";
  static constexpr auto kFields = std::tuple{
      rec::field(&SysBanUser::Id, "Id", {.json = "id", .flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&SysBanUser::UserId, "UserId", {.json = "userId", .size = 128}),
      rec::field(&SysBanUser::Remark, "Remark", {.json = "remark", .size = 128}),
      rec::field(&SysBanUser::CreateBy, "CreateBy", {.json = "createBy", .comment = "创建者", .indexed = true}),
      rec::field(&SysBanUser::UpdateBy, "UpdateBy", {.json = "updateBy", .comment = "更新者", .indexed = true}),
      rec::field(&SysBanUser::CreatedAt, "CreatedAt",
                 {.json = "createdAt", .flags = rec::kCreatedAt, .comment = "创建时间"}),
      rec::field(&SysBanUser::UpdatedAt, "UpdatedAt",
                 {.json = "updatedAt", .flags = rec::kUpdatedAt, .comment = "最后更新时间"}),
      rec::field(&SysBanUser::DeletedAt, "DeletedAt",
                 {.flags = rec::kNoJson | rec::kDeletedAt, .comment = "删除时间", .indexed = true}),
  };
};

// The columns of "sys_menu" that the migrations read and write. Rows whose
// deleted_at is set are skipped (MenuQuery); the column itself is not read.
struct SysMenu {
  int64_t MenuId = 0;
  int64_t ParentId = 0;
  std::string Paths;
  static constexpr std::string_view kTable = "sys_menu";
  static constexpr auto kFields = std::tuple{
      rec::field(&SysMenu::MenuId, "MenuId", {.json = "menuId", .flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&SysMenu::ParentId, "ParentId", {.json = "parentId"}),
      rec::field(&SysMenu::Paths, "Paths", {.json = "paths"}),
  };
};

struct SysApi {
  int64_t Id = 0;
  std::string Handle;
  std::string Title;
  std::string Path;
  std::string Action;
  std::string Type;
  static constexpr std::string_view kTable = "sys_api";
  static constexpr auto kFields = std::tuple{
      rec::field(&SysApi::Id, "Id", {.json = "id", .flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&SysApi::Handle, "Handle", {.json = "handle"}),
      rec::field(&SysApi::Title, "Title", {.json = "title"}),
      rec::field(&SysApi::Path, "Path", {.json = "path"}),
      rec::field(&SysApi::Action, "Action", {.json = "action"}),
      rec::field(&SysApi::Type, "Type", {.json = "type"}),
  };
};

// The console's first user, as the first version writes it.
struct AdminUser {
  int64_t UserId = 0;
  std::string Username;
  std::string Password;  // the bcrypt hash
  std::string NickName;
  int64_t RoleId = 0;
  int64_t DeptId = 0;
  int64_t PostId = 0;
  std::string Status;
  int64_t CreateBy = 0;
  int64_t UpdateBy = 0;
  rec::Time CreatedAt;
  rec::Time UpdatedAt;
  rec::Time DeletedAt;
  static constexpr std::string_view kTable = "sys_user";
  static constexpr auto kFields = std::tuple{
      rec::field(&AdminUser::UserId, "UserId", {.json = "userId", .flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&AdminUser::Username, "Username", {.json = "username"}),
      rec::field(&AdminUser::Password, "Password", {.flags = rec::kNoJson | rec::kSecret}),
      rec::field(&AdminUser::NickName, "NickName", {.json = "nickName"}),
      rec::field(&AdminUser::RoleId, "RoleId", {.json = "roleId"}),
      rec::field(&AdminUser::DeptId, "DeptId", {.json = "deptId"}),
      rec::field(&AdminUser::PostId, "PostId", {.json = "postId"}),
      rec::field(&AdminUser::Status, "Status", {.json = "status"}),
      rec::field(&AdminUser::CreateBy, "CreateBy", {.json = "createBy"}),
      rec::field(&AdminUser::UpdateBy, "UpdateBy", {.json = "updateBy"}),
      rec::field(&AdminUser::CreatedAt, "CreatedAt", {.json = "createdAt", .flags = rec::kCreatedAt}),
      rec::field(&AdminUser::UpdatedAt, "UpdatedAt", {.json = "updatedAt", .flags = rec::kUpdatedAt}),
      rec::field(&AdminUser::DeletedAt, "DeletedAt", {.flags = rec::kNoJson | rec::kDeletedAt}),
  };
};

inline constexpr std::string_view kAdminName = "admin";

// Creates the user "admin" with status "2" in role 1, department 1 and
// post 1 of the seed data, its password given as `password_hash`. A live
// user of that name is left as it is (its password included).
sql::Result<void> WriteAdmin(sql::Executor& db, const std::string& password_hash);

// The rows of "sys_migration" whose version is `version`.
sql::Query MigrationOf(sql::Dialect dialect, const std::string& version);

// Creates the row of `version` in "sys_migration" (ApplyTime: now).
sql::Result<void> RecordVersion(sql::Executor& db, const std::string& version);

// Creates "sys_ban_user" or gives it the columns and indexes it lacks.
sql::Result<void> MigrateBanUser(sql::Executor& db, std::string_view table_options = {});

// Live menus, the soft-deleted ones left out.
sql::Query MenuQuery(sql::Dialect dialect);

// Rebuilds the id paths of "sys_menu": a top-level menu gets "/0/" and its
// id, any other the paths of its parent as read at that moment, "/" and its
// id. Menus are taken by parent id, then id; a menu whose parent does not
// exist or is soft-deleted keeps its paths.
sql::Result<void> RebuildMenuPaths(sql::Executor& db);

// The tables that the seed scripts create, and of them those that exist
// in the connection's current schema.
const std::vector<std::string>& SeedTables();
sql::Result<std::vector<std::string>> ExistingSeedTables(sql::Executor& db);

}  // namespace cmd::migrate::migration::models
