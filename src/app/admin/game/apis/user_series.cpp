/*
 * Answers two user series that differ in the service call alone. A shared template binds the
 * query, reads the day range and wraps the rows, and each handler passes it a lambda that fetches
 * its own series.
 */
#include "app/admin/game/apis/user_series.h"

#include "app/admin/game/apis/dto/user_series.h"
#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

namespace {

using Req = dto::SysGetNewDauReq;

// Answers the rows `list(req, range)` gives for the request's channel and range.
template <class List>
void answer_series(platform::http::Context& c, List list) {
  Serve(c, kQueryRecord<Req>, kGameFailure, "", [&](Api&, const Req& req) {
    // The rows are fetched inside transform, so a range that does not read ends the request before
    // series() is called.
    return ReadDayRange(req.TimeRange).transform([&](const DayRange& range) {
      return Reply{platform::record::list_or_null(list(req, range)), "查询成功"};
    });
  });
}

}  // namespace

void UserSeries::ListNewDau(platform::http::Context& c) const {
  answer_series(c, [&](const Req& req, const DayRange& range) {
    return series().ListNewDau(req.ChannelId, range.start, range.end);
  });
}

void UserSeries::ListActiveDau(platform::http::Context& c) const {
  answer_series(c, [&](const Req& req, const DayRange& range) {
    return series().ListActiveDau(req.ChannelId, range.start, range.end);
  });
}

}  // namespace app::admin::game::apis
