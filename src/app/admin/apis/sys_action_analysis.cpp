/*
 * Answers the action-count query in one pass: the bound request gives a day range and a channel
 * list, both go to the DAO, and its rows become the reply. An unreadable range ends the request
 * before any channel is looked up. GetUserAction has an empty body and writes no answer.
 */
#include "app/admin/apis/sys_action_analysis.h"

#include "app/admin/apis/game_answer.h"
#include "app/admin/apis/game_figures.h"
#include "app/admin/game/areas/action_analysis_service.h"
#include "app/admin/game/dao/channel_dao.h"
#include "app/admin/game/dao/statics_dao.h"
#include "app/admin/service/dto/sys_action_analysis.h"

namespace app::admin::apis {

void SysActionAnalysis::ListActionCount(platform::http::Context& c) {
  ServeGameRecord<service::dto::SysGetActionCount>(
      c, common::api::kFromQuery, FailureAnswer::ErrorText(),
      [&](GameApi&, const service::dto::SysGetActionCount& req) -> Result<Reply> {
        auto range = ReadDayRange(req.TimeRange);
        if (!range) return game::areas::Fault(range.error());
        std::vector<uint32_t> listed = ChannelsFor(channels, req.ChannelId);
        // A request for one channel, say 7, adds 7 itself to whatever ChannelsFor returned;
        // kAllChannels names no single channel and is not appended.
        if (req.ChannelId != game::dao::kAllChannels) listed.push_back(static_cast<uint32_t>(req.ChannelId));
        const auto rows =
            actions.GetActionList(req.ChannelId, req.ActionType, range->first_second(), range->last_second(), listed);
        return Reply{platform::record::list_or_null(rows), "查询成功"};
      });
}

void SysActionAnalysis::GetUserAction(platform::http::Context&) {}

}  // namespace app::admin::apis
