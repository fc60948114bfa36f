// The game side's process-start hook.
#pragma once

#include "app/admin/game/state/state.h"

namespace app::admin::game {

// Fills start-up's game state: reads config/game.json, then opens the
// MongoDB clients and subscribes to the message bus. Runs once, at process
// start, for every command.
void Init(State& state);

}  // namespace app::admin::game
