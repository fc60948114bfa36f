// The process-start sequence that every command pays before its command
// line is read.
#pragma once

#include "cmd/shared.h"

namespace cmd {

// Fills `shared`'s game state.
void ProcessStart(Shared& shared);

}  // namespace cmd
