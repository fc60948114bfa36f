// The menu area's handlers.
#pragma once

#include "platform/http/context.h"

namespace app::admin::apis {

struct SysMenu {
  // GET "/api/v1/roleMenuTreeselect/:roleId": the label tree of all menus
  // and the menu ids of the role.
  void GetMenuTreeSelect(platform::http::Context& c);
};

}  // namespace app::admin::apis
