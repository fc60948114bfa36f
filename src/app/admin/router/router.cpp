#include "app/admin/router/router.h"

namespace app::admin::router {

common::route_tree::Tree Routes(game::State& game) {
  using common::route_tree::Serving;
  return {.check_role = {
              Serving(registerGameLog, game),
              Serving(registerGameServer, game),
              Serving(registerActionAnalysis, game),
              registerSysApiRouter,
              Serving(registerBusinessStatics, game),
              Serving(registerSysChannel, game),
              registerSysConfigRouter,
              registerSysDeptRouter,
              registerDictRouter,
              Serving(registerSysGameUserRouter, game),
              registerSysLoginLogRouter,
              Serving(registerLossAnalysis, game),
              registerSysMenuRouter,
              Serving(registerOnlineStatics, game),
              registerSysOperaLogRouter,
              registerSyPostRouter,
              registerSysRoleRouter,
              Serving(registerSysStatics, game),
              registerSysUserRouter,
              Serving(registerUserDataStatics, game),
          }};
}

void InitRouter(const Mounting& with) {
  auto engine = common::route_tree::TakeEngine(with.runtime);
  auto auth = common::route_tree::BuildAuth(with.runtime);
  InitSysRouter(*engine, *auth, with);
  common::route_tree::Mount(*engine, Routes(with.game), *auth);
}

}  // namespace app::admin::router
