#include "app/admin/apis/sys_dept.h"

#include "app/admin/apis/not_available.h"

namespace app::admin::apis {

void SysDept::GetDeptTreeRoleSelect(platform::http::Context& c) { NotAvailable(c, "the role's department tree"); }

}  // namespace app::admin::apis
