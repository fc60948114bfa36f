#include "app/admin/apis/sys_menu.h"

#include "app/admin/apis/not_available.h"

namespace app::admin::apis {

void SysMenu::GetMenuTreeSelect(platform::http::Context& c) { NotAvailable(c, "the role's menu tree"); }

}  // namespace app::admin::apis
