// The jobs application's route tree.
#pragma once

#include "common/route_tree/route_tree.h"

namespace app::jobs::router {

using common::middleware::JwtMiddleware;
using platform::http::RouterGroup;

// Behind the token: registerSysJobRouter; nothing without it.
common::route_tree::Tree Routes();

// Mounts the tree on the registry's engine (first entry of AppRouters).
void InitRouter();

// "/sysjob" and the job start and remove routes.
void registerSysJobRouter(RouterGroup& v1, const JwtMiddleware& auth);

}  // namespace app::jobs::router
