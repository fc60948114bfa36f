#include "server_tool/pools.h"

namespace server_tool {

// The managers arrive with the game pools; until then start-up has no game
// databases to reach and these steps have nothing to do.
void LoadPoolFiles() {}
void SetCurrentEnvironment(const std::string&) {}
void ApplySeasonSettings() {}

}  // namespace server_tool
