// The game side's process-start hook.
#pragma once

#include <chrono>

namespace app::admin::game {

// Fills the process's game state (Current()): reads config/game.json, then
// opens the MongoDB clients and subscribes to the message bus. Runs once, at
// process start, for every command.
void Init();

// Ends the game side's own background work at shutdown, once no request
// runs any more: the game-master sender posts what waits until `deadline`
// and then drops the rest, with one line saying how many.
void Stop(std::chrono::steady_clock::time_point deadline);

}  // namespace app::admin::game
