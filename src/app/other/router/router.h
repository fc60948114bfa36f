// The developer and operator tools' route tree.
#pragma once

#include "common/route_tree/route_tree.h"

namespace app::other::router {

using common::middleware::JwtMiddleware;
using platform::http::RouterGroup;

// Without the token: registerMonitorRouter; behind it, in this order,
// registerFileRouter, sysNoCheckRoleRouter, registerDBRouter,
// registerSysTableRouter and registerSysServerMonitorRouter.
common::route_tree::Tree Routes();

// Mounts the tree on the registry's engine (second entry of AppRouters).
void InitRouter();

// "/metrics" and "/health", without wrappers.
void registerMonitorRouter(RouterGroup& v1);
// "/public/uploadFile".
void registerFileRouter(RouterGroup& v1, const JwtMiddleware& auth);
// "/captcha" without wrappers, then the generator routes behind the token check.
void sysNoCheckRoleRouter(RouterGroup& v1, const JwtMiddleware& auth);
// "/db/tables/page" and "/db/columns/page".
void registerDBRouter(RouterGroup& v1, const JwtMiddleware& auth);
// "/sys/tables".
void registerSysTableRouter(RouterGroup& v1, const JwtMiddleware& auth);
// "/server-monitor".
void registerSysServerMonitorRouter(RouterGroup& v1, const JwtMiddleware& auth);

}  // namespace app::other::router
