// The game side's door for start-up: its process-start hook, its stop, and
// the analytics the built-in jobs run. The administration tree mounts the
// game's routes through router/router.h.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "app/admin/game/state/state.h"
#include "common/service/error.h"

namespace app::admin::game {

// Fills start-up's game state: reads config/game.json, then opens the
// MongoDB clients and subscribes to the message bus. Runs once, at process
// start, for every command.
void Init(State& state);

// Ends the background work of `state` at shutdown, once no request runs
// any more: its game-master sender posts what waits until `deadline` and
// then drops the rest, with one line saying how many.
void Stop(State& state, std::chrono::steady_clock::time_point deadline);

// The built-in jobs' work over `state`'s global database, each run a unit
// of work of its own: the LTV matrix rebuilt (dao::globalAccountDao::
// GenerateLTVData) and yesterday's dashboards counted and stored again
// (dao::GetYesterdayDailyDashboard); a failure is its text.
common::service::Result<> GenerateLTVData(const State& state);
common::service::Result<> GetYesterdayDailyDashboard(const State& state);

}  // namespace app::admin::game
