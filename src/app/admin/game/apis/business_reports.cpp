/*
 * Answers the daily report of one channel. The two day texts become a DayRange first; a fault in
 * them, or a range over the limit, goes back to Serve and is answered through kGameFailure before
 * the service is asked for rows.
 */
#include "app/admin/game/apis/business_reports.h"

#include <cstdio>

#include "app/admin/game/apis/dto/user_series.h"
#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

namespace {
constexpr int64_t kLongestReport = 30 * 24 * 3600;
}  // namespace

void SysBusiness::ListDailyReport(platform::http::Context& c) const {
  using Req = dto::SysGetDailyReportReq;
  Serve(c, kQueryRecord<Req>, kGameFailure, "", [&](Api&, const Req& req) {
    return ReadDayRange(req.TimeRange).and_then([&](const DayRange& range) -> Result<Reply> {
      std::printf("ListDailyReport %s %s\n", range.start.to_rfc3339().c_str(), range.end.to_rfc3339().c_str());
      // The limit compares midnights: from the 1st to the 31st is 2592000 seconds, which passes,
      // though that range names 31 days.
      if (range.end.unix_seconds() - range.start.unix_seconds() > kLongestReport)
        return common::service::Fault("超过一个月无法查询");
      const auto rows = business().ListDailyReport(req.ChannelId, range.start, range.end);
      return Reply{platform::record::list_or_null(rows), "查询成功"};
    });
  });
}

}  // namespace app::admin::game::apis
