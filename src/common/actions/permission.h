// Data scopes: which stored console records a caller may see and change, by
// who created them. The loader (a route wrapper behind the token and role
// checks) reads the caller's scope once per request; query code adds the
// scope `Permission` to its queries. `application.enabledp` switches the
// whole filter on and off.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/http/context.h"
#include "platform/result/result.h"
#include "platform/sql/database.h"
#include "platform/sql/query.h"

namespace common::actions {

struct DataPermission {
  std::string DataScope;  // "1".."5"; empty: no data scope
  int64_t UserId = 0;
  int64_t DeptId = 0;
  int64_t RoleId = 0;
  std::string NickName;
  // Whether data scopes apply (`application.enabledp` of the request's
  // settings); GetPermissionFromContext fills it.
  bool Enabled = false;
};

inline constexpr std::string_view kDataPermissionKey = "dataPermission";

// The loader: stores the caller's DataPermission under kDataPermissionKey
// (an empty one without an "identity" claim, without touching the
// database); a database failure answers code 500 "权限范围鉴定错误". Without
// a database handle the request goes on without a record.
platform::http::Handler PermissionAction();

// The data scope of user `user_id` (decimal text): one read of "sys_user"
// joined with "sys_role"; no row gives an empty record.
platform::Result<DataPermission> newDataPermission(platform::sql::Database& db, const std::string& user_id);

// The stored record, or an empty one when none is stored (or the key holds
// something else), with Enabled from the settings the request carries.
DataPermission GetPermissionFromContext(const platform::http::Context& c);

// The data-scope condition on `table`'s create_by for `p`, joined with AND.
// `table` is always a constant of the program, never input.
platform::sql::Scope Permission(std::string table, DataPermission p);

}  // namespace common::actions
