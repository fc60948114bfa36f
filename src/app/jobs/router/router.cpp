/*
 * Hands the job routes to the route tree as role-checked ones; InitRouter needs state.runtime
 * already set.
 */
#include "app/jobs/router/router.h"

namespace app::jobs::router {

common::route_tree::Tree Routes(const State& state) {
  return {.check_role = {common::route_tree::Serving(registerSysJobRouter, state)}};
}

void InitRouter(const State& state) { common::route_tree::MountOnRegistry(*state.runtime, Routes(state)); }

}  // namespace app::jobs::router
