#include "app/jobs/router/router.h"

namespace app::jobs::router {

common::route_tree::Tree Routes() { return {.check_role = {registerSysJobRouter}}; }

void InitRouter() { common::route_tree::MountOnRegistry(Routes()); }

}  // namespace app::jobs::router
