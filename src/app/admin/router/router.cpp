#include "app/admin/router/router.h"

namespace app::admin::router {

common::route_tree::NoCheckRoleList routerNoCheckRole;
common::route_tree::CheckRoleList routerCheckRole;

void InitRouteLists() {
  routerNoCheckRole = {};
  routerCheckRole = {
      registerGameLog,         registerGameServer,        registerActionAnalysis,    registerSysApiRouter,
      registerBusinessStatics, registerSysChannel,        registerSysConfigRouter,   registerSysDeptRouter,
      registerDictRouter,      registerSysGameUserRouter, registerSysLoginLogRouter, registerLossAnalysis,
      registerSysMenuRouter,   registerOnlineStatics,     registerSysOperaLogRouter, registerSyPostRouter,
      registerSysRoleRouter,   registerSysStatics,        registerSysUserRouter,     registerUserDataStatics,
  };
  routerCheckRole.insert(routerCheckRole.end(), AnnouncedAreas().begin(), AnnouncedAreas().end());
}

common::route_tree::CheckRoleList& AnnouncedAreas() {
  static common::route_tree::CheckRoleList areas;
  return areas;
}

void InitRouter() {
  auto engine = common::route_tree::TakeEngine();
  auto auth = common::route_tree::BuildAuth();
  InitSysRouter(*engine, *auth);
  InitExamplesRouter(*engine, *auth);
}

Engine& InitExamplesRouter(Engine& r, const JwtMiddleware& auth) {
  examplesNoCheckRoleRouter(r);
  examplesCheckRoleRouter(r, auth);
  return r;
}

void examplesNoCheckRoleRouter(Engine& r) { common::route_tree::RunNoCheckRole(r, routerNoCheckRole); }

void examplesCheckRoleRouter(Engine& r, const JwtMiddleware& auth) {
  common::route_tree::RunCheckRole(r, routerCheckRole, auth);
}

}  // namespace app::admin::router
