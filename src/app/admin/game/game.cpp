#include "app/admin/game/game.h"

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/service/nat_service.h"

namespace app::admin::game {

void Init() {
  State& state = Current();
  conf::InitConf(state.GameConf);
  dao::InitDBClient(state);
  service::InitNatService(state);
}

}  // namespace app::admin::game
