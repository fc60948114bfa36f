#include "cmd/startup.h"

#include "app/admin/game/game.h"
#include "cmd/migrate/migration/migration.h"
#include "docs/admin/docs.h"
#include "platform/log/log.h"
#include "proto/registration.h"

namespace cmd {

// Steps run in the order in which later ones rely on earlier ones: the game
// configuration before the game side's clients; the pool files before the
// environment; the environment before the registry; the registry before the
// season settings.
void ProcessStart(Shared& shared) {
  if (auto registered = proto::RegisterAll(); !registered) platform::log::StdFatal(registered.error().text);
  // The migration registry goes before the API document.
  docs::admin::Register();
  ::app::admin::game::Init(shared.game);
  migrate::migration::RegisterVersions();

  auto& game = shared.game;
  game.pools.LoadPoolFiles();
  game.pools.SetCurrentEnvironment("Common");
  game.gameServerInfoManager.RefreshAllGameServerInfo();
  game.pools.ApplySeasonSettings(game.gameServerInfoManager.SeasonSettings());
}

}  // namespace cmd
