#include "app/admin/game/game.h"

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/service/nat_service.h"

namespace app::admin::game {

void Init() {
  conf::InitConf();
  dao::InitDBClient();
  service::InitNatService();
}

}  // namespace app::admin::game
