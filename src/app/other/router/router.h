// The developer and operator tools' route tree.
#pragma once

#include "common/route_tree/route_tree.h"

namespace app::other::router {

using common::middleware::JwtMiddleware;
using platform::http::RouterGroup;

// Without the token: registerMonitorRouter; behind it, in this order,
// registerFileRouter, sysNoCheckRoleRouter, registerDBRouter,
// registerSysTableRouter and registerSysServerMonitorRouter.
common::route_tree::Tree Routes(common::global::Runtime& runtime);

// Mounts the tree on `runtime`'s engine (the second tree start-up mounts).
void InitRouter(common::global::Runtime& runtime);

// "/metrics" and "/health", without wrappers.
void registerMonitorRouter(RouterGroup& v1);
// "/public/uploadFile".
void registerFileRouter(RouterGroup& v1, const JwtMiddleware& auth);
// "/captcha" (answers kept in `runtime`'s cache) without wrappers, then the
// generator routes behind the token check.
void sysNoCheckRoleRouter(RouterGroup& v1, const JwtMiddleware& auth, const common::global::Runtime& runtime);
// "/db/tables/page" and "/db/columns/page".
void registerDBRouter(RouterGroup& v1, const JwtMiddleware& auth);
// "/sys/tables".
void registerSysTableRouter(RouterGroup& v1, const JwtMiddleware& auth);
// "/server-monitor".
void registerSysServerMonitorRouter(RouterGroup& v1, const JwtMiddleware& auth);

}  // namespace app::other::router
