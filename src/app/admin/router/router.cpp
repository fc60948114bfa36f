/*
 * Assembles the administration tree and mounts it on the engine. Routes only lists the
 * registration functions, so calling it mounts nothing; InitRouter fetches the engine and the
 * token middleware, mounts the frame routes and then passes the list to Mount.
 */
#include "app/admin/router/router.h"

namespace app::admin::router {

// Only the check_role list is filled; the tree's other members keep their defaults. Functions that
// need the game state are wrapped by Serving, and the console's own are listed as they are.
common::route_tree::Tree Routes(game::State& game) {
  using common::route_tree::Serving;
  return {.check_role = {
              Serving(game::router::registerGameLog, game),
              Serving(game::router::registerGameServer, game),
              Serving(game::router::registerActionAnalysis, game),
              registerSysApiRouter,
              Serving(game::router::registerBusinessStatics, game),
              Serving(game::router::registerSysChannel, game),
              registerSysConfigRouter,
              registerSysDeptRouter,
              registerDictRouter,
              Serving(game::router::registerSysGameUserRouter, game),
              registerSysLoginLogRouter,
              Serving(game::router::registerLossAnalysis, game),
              registerSysMenuRouter,
              Serving(game::router::registerOnlineStatics, game),
              registerSysOperaLogRouter,
              registerSyPostRouter,
              registerSysRoleRouter,
              Serving(game::router::registerSysStatics, game),
              registerSysUserRouter,
              Serving(game::router::registerUserDataStatics, game),
          }};
}

// Both fetched pointers are dereferenced without a test, so the runtime must be able to supply
// them. The runtime must also outlive the engine, because frame routes capture it by reference.
void InitRouter(const Mounting& with) {
  auto engine = common::route_tree::TakeEngine(with.runtime);
  auto auth = common::route_tree::BuildAuth(with.runtime);
  InitSysRouter(*engine, *auth, with);
  common::route_tree::Mount(*engine, Routes(with.game), *auth);
}

}  // namespace app::admin::router
