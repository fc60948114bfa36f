#include "cmd/startup.h"

#include "app/admin/game/game.h"

namespace cmd {

// Steps run in the order in which later ones rely on earlier ones: the game
// configuration before the game side's clients; the pool files before the
// environment; the environment before the registry; the registry before the
// season settings; the jobs and tools trees before the administration tree.
void ProcessStart() {
  // Protocol registration, the migration registry and the API document
  // register here first.
  app::admin::game::Init();
  // Then: migration versions, the route trees' registration lists, the pool
  // files into their managers with environment "Common", the game server
  // registry and its "Season" settings, and the route-tree list.
}

}  // namespace cmd
