#include "app/admin/game/game.h"

#include "app/admin/game/areas/nat_service.h"
#include "app/admin/game/conf/game_conf.h"

namespace app::admin::game {

void Init(State& state) {
  conf::InitConf(state.GameConf);
  InitDBClient(state);
  areas::InitNatService(state);
}

}  // namespace app::admin::game
