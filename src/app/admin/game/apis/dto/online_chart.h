// The query of the online chart.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::apis::dto {

struct SysGetOnlineCountReq {
  int32_t ServerId = 0;                // -1: every server
  int32_t ChannelId = 0;               // -1: every channel
  std::vector<std::string> TimeRange;  // first and last minute as "hours:minutes"
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysGetOnlineCountReq, ServerId),
      BRANDEL_FIELD(SysGetOnlineCountReq, ChannelId),
      BRANDEL_FIELD(SysGetOnlineCountReq, TimeRange, {.form = "timeRange[]"}),
  };
};

}  // namespace app::admin::game::apis::dto
