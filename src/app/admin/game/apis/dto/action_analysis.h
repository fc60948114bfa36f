// The query of the action funnel.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::apis::dto {

struct SysGetActionCount {
  uint32_t ActionType = 0;
  int32_t ChannelId = 0;               // -1: every channel
  std::vector<std::string> TimeRange;  // first and last day as day texts
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysGetActionCount, ActionType),
      BRANDEL_FIELD(SysGetActionCount, ChannelId),
      BRANDEL_FIELD(SysGetActionCount, TimeRange, {.form = "timeRange[]"}),
  };
};

}  // namespace app::admin::game::apis::dto
