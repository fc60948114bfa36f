// The caller's data scope as the generic handlers see it. The loader that
// reads it from the console database per request comes with the data
// scopes; until then no request carries one and the scope filters nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/context.h"
#include "platform/sql/query.h"

namespace common::actions {

struct DataPermission {
  std::string DataScope;  // "1".."5"; empty: no data scope
  int64_t UserId = 0;
  int64_t DeptId = 0;
  int64_t RoleId = 0;
  std::string NickName;
};

inline constexpr std::string_view kDataPermissionKey = "dataPermission";

// The stored record, or an empty one when none is stored (or the key holds
// something else).
DataPermission GetPermissionFromContext(const platform::http::Context& c);

// The data-permission loader, put after the role check on the routes that
// read or write within the caller's data scope. Until it reads the scope
// from the console database it stores none and lets the request go on.
platform::http::Handler PermissionAction();

// The data-scope condition on `table`'s create_by for `p`. It adds nothing
// yet: the scope conditions arrive with the data-permission loader, and
// every caller already applies this scope where it belongs.
platform::sql::Scope Permission(std::string table, DataPermission p);

}  // namespace common::actions
