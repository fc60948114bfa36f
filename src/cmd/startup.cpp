#include "cmd/startup.h"

#include "app/admin/game/game.h"
#include "server_tool/pools.h"

namespace cmd {

// Steps run in the order in which later ones rely on earlier ones: the game
// configuration before the game side's clients; the pool files before the
// environment; the environment before the registry; the registry before the
// season settings; the jobs and tools trees before the administration tree.
void ProcessStart() {
  // Protocol registration, the migration registry and the API document
  // register here first.
  app::admin::game::Init();
  // Then the migration versions and the route trees' registration lists.
  server_tool::LoadPoolFiles();
  server_tool::SetCurrentEnvironment("Common");
  // The game server registry loads here, before its "Season" settings.
  server_tool::ApplySeasonSettings();
}

}  // namespace cmd
