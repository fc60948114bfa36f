#include "app/other/router/router.h"

namespace app::other::router {

common::route_tree::NoCheckRoleList routerNoCheckRole;
common::route_tree::CheckRoleList routerCheckRole;

void InitRouteLists() {
  routerNoCheckRole = {registerMonitorRouter};
  routerCheckRole = {registerFileRouter, sysNoCheckRoleRouter, registerDBRouter, registerSysTableRouter,
                     registerSysServerMonitorRouter};
}

void InitRouter() {
  auto engine = common::route_tree::TakeEngine();
  auto auth = common::route_tree::BuildAuth();
  initRouter(*engine, *auth);
}

platform::http::Engine& initRouter(platform::http::Engine& r, const JwtMiddleware& auth) {
  noCheckRoleRouter(r);
  checkRoleRouter(r, auth);
  return r;
}

void noCheckRoleRouter(platform::http::Engine& r) { common::route_tree::RunNoCheckRole(r, routerNoCheckRole); }

void checkRoleRouter(platform::http::Engine& r, const JwtMiddleware& auth) {
  common::route_tree::RunCheckRole(r, routerCheckRole, auth);
}

}  // namespace app::other::router
