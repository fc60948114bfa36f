// The jobs application's route tree.
#pragma once

#include "app/jobs/jobs.h"
#include "common/route_tree/route_tree.h"

namespace app::jobs::router {

using common::middleware::JwtMiddleware;
using platform::http::RouterGroup;

// Behind the token: registerSysJobRouter over `state`; nothing without it.
common::route_tree::Tree Routes(const State& state);

// Mounts the tree on the engine of the state's registry (the first tree
// start-up mounts).
void InitRouter(const State& state);

// "/sysjob" and the job start and remove routes, acting on `state`'s
// schedulers.
void registerSysJobRouter(RouterGroup& v1, const JwtMiddleware& auth, const State& state);

}  // namespace app::jobs::router
