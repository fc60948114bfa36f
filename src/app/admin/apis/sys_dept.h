// The department area's handlers.
#pragma once

#include "platform/http/context.h"

namespace app::admin::apis {

struct SysDept {
  // GET "/api/v1/roleDeptTreeselect/:roleId": the label tree of all
  // departments and the department ids of the role's custom data scope.
  void GetDeptTreeRoleSelect(platform::http::Context& c);
};

}  // namespace app::admin::apis
