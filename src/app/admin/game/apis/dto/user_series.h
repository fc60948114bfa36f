// The query records of the daily report and the two user series. The range
// is the parameter given twice, first and last day; the daily report's key
// differs from the series' in case alone, so each matches only as written.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::apis::dto {

struct SysGetDailyReportReq {
  int32_t ServerId = 0;  // sent by the console, not used
  int32_t ChannelId = 0;
  std::vector<std::string> TimeRange;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysGetDailyReportReq, ServerId),
      BRANDEL_FIELD(SysGetDailyReportReq, ChannelId),
      BRANDEL_FIELD(SysGetDailyReportReq, TimeRange, {.form = "timerange[]", .flags = platform::record::kExactForm}),
  };
};

// The two series take the same query.
struct SysGetNewDauReq {
  int32_t ChannelId = 0;
  std::vector<std::string> TimeRange;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysGetNewDauReq, ChannelId),
      BRANDEL_FIELD(SysGetNewDauReq, TimeRange, {.form = "timeRange[]", .flags = platform::record::kExactForm}),
  };
};
using SysGetActiveDauReq = SysGetNewDauReq;

}  // namespace app::admin::game::apis::dto
