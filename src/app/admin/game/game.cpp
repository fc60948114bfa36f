#include "app/admin/game/game.h"

#include "app/admin/game/conf/game_conf.h"

namespace app::admin::game {

void Init() {
  conf::InitConf();
  // The MongoDB clients, the "shopitemid" index and the message-bus
  // subscription join here, in that order, once the game side has them.
}

}  // namespace app::admin::game
