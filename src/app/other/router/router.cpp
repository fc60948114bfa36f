/*
 * Gathers the route registrars into one tree, split by whether they take the token middleware, and
 * mounts it; Serving supplies the runtime that sysNoCheckRoleRouter needs as its third argument.
 */
#include "app/other/router/router.h"

namespace app::other::router {

common::route_tree::Tree Routes(common::global::Runtime& runtime) {
  const common::global::Runtime& captchas = runtime;
  return {.no_check_role = {registerMonitorRouter},
          .check_role = {registerFileRouter, common::route_tree::Serving(sysNoCheckRoleRouter, captchas),
                         registerDBRouter, registerSysTableRouter, registerSysServerMonitorRouter}};
}

void InitRouter(common::global::Runtime& runtime) { common::route_tree::MountOnRegistry(runtime, Routes(runtime)); }

}  // namespace app::other::router
