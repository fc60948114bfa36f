// The game side's process-start hook.
#pragma once

#include <chrono>

#include "app/admin/game/state/state.h"

namespace app::admin::game {

// Fills start-up's game state: reads config/game.json, then opens the
// MongoDB clients and subscribes to the message bus. Runs once, at process
// start, for every command.
void Init(State& state);

// Ends the background work of `state` at shutdown, once no request runs
// any more: its game-master sender posts what waits until `deadline` and
// then drops the rest, with one line saying how many.
void Stop(State& state, std::chrono::steady_clock::time_point deadline);

}  // namespace app::admin::game
