#include "cmd/startup.h"

#include "app/admin/game/game.h"
#include "app/admin/game/state/state.h"
#include "app/admin/router/router.h"
#include "app/jobs/router/router.h"
#include "app/other/router/router.h"
#include "cmd/api/app_routers.h"
#include "cmd/migrate/migration/migration.h"
#include "docs/admin/docs.h"
#include "platform/log/log.h"
#include "proto/registration.h"

namespace cmd {

// Steps run in the order in which later ones rely on earlier ones: the game
// configuration before the game side's clients; the pool files before the
// environment; the environment before the registry; the registry before the
// season settings; the jobs and tools trees before the administration tree.
void ProcessStart() {
  if (auto registered = proto::RegisterAll(); !registered) platform::log::StdFatal(registered.error());
  // The migration registry goes before the API document.
  docs::admin::Register();
  app::admin::game::Init();
  migrate::migration::RegisterVersions();

  api::AppRouters().push_back(app::jobs::router::InitRouter);
  api::AppRouters().push_back(app::other::router::InitRouter);
  auto& game = app::admin::game::Current();
  game.pools.LoadPoolFiles();
  game.pools.SetCurrentEnvironment("Common");
  game.gameServerInfoManager.RefreshAllGameServerInfo();
  game.pools.ApplySeasonSettings(game.gameServerInfoManager.SeasonSettings());
  api::AppRouters().push_back(app::admin::router::InitRouter);
}

}  // namespace cmd
