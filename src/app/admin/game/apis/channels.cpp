/*
 * Answers the channel list from a service made for this one request; there is no request data to
 * bind.
 */
#include "app/admin/game/apis/channels.h"

#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

void SysChannel::ListAllChannel(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) -> Result<Reply> {
    return Reply{platform::record::list_or_null(channels().List()), "查询成功"};
  });
}

}  // namespace app::admin::game::apis
