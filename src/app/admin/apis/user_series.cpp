#include "app/admin/apis/user_series.h"

#include "app/admin/apis/game_answer.h"
#include "app/admin/apis/game_figures.h"
#include "app/admin/service/dto/sys_user_series.h"

namespace app::admin::apis {

namespace {

// Answers the rows of `list` (a series of UserDataService) for the
// request's channel and range, with `fallback_channels` standing in when
// no channel is listed.
template <class List>
void answer_series(platform::http::Context& c, const game::areas::UserDataService& series,
                   const game::dao::channelDao& all_channels, std::vector<uint32_t> fallback_channels, List list) {
  ServeGameRecord<service::dto::SysGetNewDauReq>(
      c, common::api::kFromQuery, FailureAnswer::ErrorText(),
      [&](GameApi&, const service::dto::SysGetNewDauReq& req) -> Result<Reply> {
        auto range = ReadDayRange(req.TimeRange);
        if (!range) return game::areas::Fault(range.error());
        std::vector<uint32_t> channels = ChannelsFor(all_channels, req.ChannelId);
        if (channels.empty()) channels = std::move(fallback_channels);
        return Reply{platform::record::list_or_null(list(series, req.ChannelId, range->start, range->end, channels)),
                     "查询成功"};
      });
}

}  // namespace

void UserSeries::ListNewDau(platform::http::Context& c) {
  // Every channel asked for while none is listed shows channel 1.
  answer_series(c, series, channels, {1}, [](const auto& s, auto... args) { return s.ListNewDau(args...); });
}

void UserSeries::ListActiveDau(platform::http::Context& c) {
  answer_series(c, series, channels, {}, [](const auto& s, auto... args) { return s.ListActiveDau(args...); });
}

}  // namespace app::admin::apis
