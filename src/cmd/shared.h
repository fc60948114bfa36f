// What the process shares, made once by start-up and handed down: the
// runtime registry (settings in force, console databases, policy engines
// and schedulers by host, cache, queues, locker, the one Redis client and
// the one access-policy engine), the server's flow-control
// limiter, the websocket hub, the game state and the job state. Nothing
// below start-up reaches for any of it; each route tree, middleware step,
// consumer and job is given what it uses. A test makes its own.
#pragma once

#include <memory>

#include "app/admin/game/state/state.h"
#include "app/jobs/jobs.h"
#include "common/global/runtime.h"
#include "platform/flow/limiter.h"
#include "platform/websocket/hub.h"

namespace cmd {

// The analytics work the built-in jobs run: the LTV matrix rebuild and
// yesterday's dashboards over `game`'s global database.
::app::jobs::AnalyticsWork GameAnalytics(const ::app::admin::game::State& game);

struct Shared {
  Shared();
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  common::global::Runtime runtime;
  std::shared_ptr<platform::flow::SlidingWindowLimiter> limiter;
  platform::websocket::Hub hub;
  ::app::admin::game::State game;
  // Over `runtime`'s schedulers, its job functions running `game`'s analytics.
  ::app::jobs::State jobs;
};

}  // namespace cmd
