/*
 * Limits stored records to those whose creator the caller may see. PermissionAction runs ahead of
 * the query code and leaves the caller's scope in the request context; GetPermissionFromContext
 * later copies it out and adds the on/off setting; Permission turns that copy into a condition on
 * `create_by`. The loader must therefore come before handlers that build scoped queries.
 */
#include "common/actions/permission.h"

#include <tuple>

#include "common/global/settings.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/middleware.h"
#include "platform/http/response.h"
#include "platform/json/record.h"
#include "platform/log/log.h"
#include "platform/result/result.h"

namespace common::actions {

namespace sql = platform::sql;
namespace rec = platform::record;

namespace {

// The five columns of the loader's one query, in their order.
struct PermissionRow {
  int64_t UserId = 0, RoleId = 0, DeptId = 0;
  std::string DataScope, NickName;
  static constexpr auto kFields = std::tuple{
      rec::field(&PermissionRow::UserId, "UserId"),     rec::field(&PermissionRow::RoleId, "RoleId"),
      rec::field(&PermissionRow::DeptId, "DeptId"),     rec::field(&PermissionRow::DataScope, "DataScope"),
      rec::field(&PermissionRow::NickName, "NickName"),
  };
};

}  // namespace

platform::Result<DataPermission> newDataPermission(sql::Database& db, const std::string& user_id) {
  DataPermission p;
  // The left join still gives a row for a user without a matching role, with the role columns
  // null.
  const sql::Statement st{
      "SELECT sys_user.user_id, sys_role.role_id, sys_user.dept_id, sys_role.data_scope, sys_user.nick_name FROM "
      "sys_user left join sys_role on sys_role.role_id = sys_user.role_id WHERE sys_user.user_id = ?",
      {user_id}};
  bool found = false;
  auto read = db.Raw(st, [&](const sql::Row& row) {
    if (found) return;
    found = true;
    PermissionRow r;
    sql::ReadRecord(row, r);
    // The values follow DataPermission's member order, not the row's: DeptId comes before RoleId
    // here, and swapping the two would still compile. Enabled is left false until
    // GetPermissionFromContext sets it.
    p = {r.DataScope, r.UserId, r.DeptId, r.RoleId, r.NickName};
  });
  if (!read) return std::unexpected("获取用户数据出错 msg:" + read.error().message);
  return p;
}

platform::http::Handler PermissionAction() {
  return platform::http::Handler("PermissionAction", [](platform::http::Context& c) {
    const auto* db = c.Get<std::shared_ptr<sql::Database>>(common::middleware::kDbKey);
    if (!db || !*db) {
      c.Log().Plain().Error("db connect not exist");
      return;
    }
    const std::string msg_id = platform::http::response::RequestId(c);
    const std::string user_id = common::middleware::GetUserIdStr(c);
    if (user_id.empty()) return c.Set(std::string(kDataPermissionKey), DataPermission{});
    auto p = newDataPermission(**db, user_id);
    if (!p) {
      c.Log().Plain().Error("MsgID[" + msg_id + "] PermissionAction error: " + p.error().text);
      return platform::http::response::Error(c, 500, "权限范围鉴定错误");
    }
    c.Set(std::string(kDataPermissionKey), std::move(*p));
  });
}

DataPermission GetPermissionFromContext(const platform::http::Context& c) {
  DataPermission p;
  if (const auto* stored = c.Get<DataPermission>(kDataPermissionKey)) p = *stored;
  // Set on the copy, so the switch follows the request's settings whatever the loader stored.
  p.Enabled = common::middleware::RequestSettings(c).Application.EnableDP;
  return p;
}

platform::sql::Scope Permission(std::string table, DataPermission p) {
  // The closure owns its table name and permission, so it can be applied after the caller's values
  // are gone.
  return [table = std::move(table), p = std::move(p)](sql::Query& q) {
    if (!p.Enabled) return;
    // The length is tested before the first character is read, as the scope may be empty.
    if (p.DataScope.size() != 1) return;
    switch (p.DataScope[0]) {
      // Creators in the departments linked to the caller's role: a role linked to departments 7
      // and 9 sees what users of either created.
      case '2':
        q.Where(table +
                    ".create_by in (select sys_user.user_id from sys_role_dept left join sys_user on "
                    "sys_user.dept_id=sys_role_dept.dept_id where sys_role_dept.role_id = ?)",
                {p.RoleId});
        break;
      case '3':
        q.Where(table + ".create_by in (SELECT user_id from sys_user where dept_id = ? )", {p.DeptId});
        break;
      // The caller's department and those below it. For department 7 the pattern is "%/7/%", which
      // matches the path "/0/7/12/" but not "/0/17/", because the slashes delimit the whole id.
      case '4':
        q.Where(table +
                    ".create_by in (SELECT user_id from sys_user where sys_user.dept_id in(select dept_id from "
                    "sys_dept where dept_path like ? ))",
                {"%/" + std::to_string(p.DeptId) + "/%"});
        break;
      case '5':
        q.Where(table + ".create_by = ?", {p.UserId});
        break;
      default:
        break;  // "1" and anything else: every record
    }
  };
}

}  // namespace common::actions
