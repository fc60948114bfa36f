#include "app/admin/router/router.h"

namespace app::admin::router {

common::route_tree::Tree Routes() {
  return {.check_role = {
              registerGameLog,         registerGameServer,        registerActionAnalysis,    registerSysApiRouter,
              registerBusinessStatics, registerSysChannel,        registerSysConfigRouter,   registerSysDeptRouter,
              registerDictRouter,      registerSysGameUserRouter, registerSysLoginLogRouter, registerLossAnalysis,
              registerSysMenuRouter,   registerOnlineStatics,     registerSysOperaLogRouter, registerSyPostRouter,
              registerSysRoleRouter,   registerSysStatics,        registerSysUserRouter,     registerUserDataStatics,
          }};
}

void InitRouter() {
  auto engine = common::route_tree::TakeEngine();
  auto auth = common::route_tree::BuildAuth();
  InitSysRouter(*engine, *auth);
  common::route_tree::Mount(*engine, Routes(), *auth);
}

}  // namespace app::admin::router
