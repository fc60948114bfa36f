// The game side's process-start hook.
#pragma once

namespace app::admin::game {

// Fills the process's game state (Current()): reads config/game.json, then
// opens the MongoDB clients and subscribes to the message bus. Runs once, at
// process start, for every command.
void Init();

}  // namespace app::admin::game
