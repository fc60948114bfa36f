#include "app/admin/apis/sys_channel.h"

#include "app/admin/apis/game_figures.h"
#include "app/admin/game/dao/channel_dao.h"
#include "common/api/api.h"

namespace app::admin::apis {

void SysChannel::ListAllChannel(platform::http::Context& c) {
  common::api::Api e(c);
  e.OK(platform::record::list_or_null(channels.ListChannel()), "查询成功");
}

}  // namespace app::admin::apis
