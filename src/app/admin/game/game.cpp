#include "app/admin/game/game.h"

#include "app/admin/game/areas/nat_service.h"
#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"

namespace app::admin::game {

void Init() {
  State& state = Current();
  conf::InitConf(state.GameConf);
  dao::InitDBClient(state);
  areas::InitNatService(state);
}

}  // namespace app::admin::game
