// The jobs application's route tree.
#pragma once

#include "common/route_tree/route_tree.h"

namespace app::jobs::router {

using common::middleware::JwtMiddleware;
using platform::http::RouterGroup;

// The tree's registration lists; filled once at process start.
extern common::route_tree::NoCheckRoleList routerNoCheckRole;
extern common::route_tree::CheckRoleList routerCheckRole;

// Creates and fills the lists: routerCheckRole holds registerSysJobRouter,
// routerNoCheckRole stays empty.
void InitRouteLists();

// Mounts the tree on the registry's engine (first entry of AppRouters).
void InitRouter();
platform::http::Engine& initRouter(platform::http::Engine& r, const JwtMiddleware& auth);
void noCheckRoleRouter(platform::http::Engine& r);
void checkRoleRouter(platform::http::Engine& r, const JwtMiddleware& auth);

// "/sysjob" and the job start and remove routes.
void registerSysJobRouter(RouterGroup& v1, const JwtMiddleware& auth);

}  // namespace app::jobs::router
