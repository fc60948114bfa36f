#include "cmd/startup.h"

#include "app/admin/game/game.h"
#include "app/admin/router/router.h"
#include "app/jobs/router/router.h"
#include "app/other/router/router.h"
#include "cmd/api/app_routers.h"
#include "cmd/migrate/migration/migration.h"
#include "docs/admin/docs.h"
#include "server_tool/pools.h"

namespace cmd {

// Steps run in the order in which later ones rely on earlier ones: the game
// configuration before the game side's clients; the pool files before the
// environment; the environment before the registry; the registry before the
// season settings; the jobs and tools trees before the administration tree.
void ProcessStart() {
  // Protocol registration and the migration registry go before the API document.
  docs::admin::Register();
  app::admin::game::Init();
  migrate::migration::RegisterVersions();
  app::jobs::router::InitRouteLists();
  app::other::router::InitRouteLists();
  app::admin::router::InitRouteLists();

  api::AppRouters().push_back(app::jobs::router::InitRouter);
  api::AppRouters().push_back(app::other::router::InitRouter);
  server_tool::LoadPoolFiles();
  server_tool::SetCurrentEnvironment("Common");
  // The game server registry loads here and hands its servers' "Season"
  // settings over; until it exists there are none.
  server_tool::ApplySeasonSettings({});
  api::AppRouters().push_back(app::admin::router::InitRouter);
}

}  // namespace cmd
