/*
 * Serves the channel list without binding any request data: the DAO's rows pass through
 * list_or_null straight into the reply.
 */
#include "app/admin/apis/sys_channel.h"

#include "app/admin/apis/game_answer.h"
#include "app/admin/apis/game_figures.h"
#include "app/admin/game/dao/channel_dao.h"

namespace app::admin::apis {

void SysChannel::ListAllChannel(platform::http::Context& c) {
  ServeGame(c, FailureAnswer::ErrorText(), [&](GameApi&) -> Result<Reply> {
    return Reply{platform::record::list_or_null(channels.ListChannel()), "查询成功"};
  });
}

}  // namespace app::admin::apis
