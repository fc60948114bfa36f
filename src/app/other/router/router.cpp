#include "app/other/router/router.h"

namespace app::other::router {

common::route_tree::Tree Routes() {
  return {.no_check_role = {registerMonitorRouter},
          .check_role = {registerFileRouter, sysNoCheckRoleRouter, registerDBRouter, registerSysTableRouter,
                         registerSysServerMonitorRouter}};
}

void InitRouter() { common::route_tree::MountOnRegistry(Routes()); }

}  // namespace app::other::router
