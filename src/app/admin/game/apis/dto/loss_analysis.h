// The query of the loss tables and their answer.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::apis::dto {

using platform::record::field;

struct SysGetLossData {
  uint32_t LossType = 0;               // 1: levels, 2: missions
  std::vector<std::string> TimeRange;  // first and last day as day texts
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysGetLossData, LossType),
      BRANDEL_FIELD(SysGetLossData, TimeRange, {.form = "timeRange[]"}),
  };
};

// The labels of the columns (the table's name, then one day text per day)
// and the rows, every cell a text.
struct DailyLossData {
  std::vector<std::string> LabelList;
  std::vector<std::vector<std::string>> LevelData;
  static constexpr auto kFields = std::tuple{
      field(&DailyLossData::LabelList, "LabelList", {.flags = platform::record::kNullWhenEmpty}),
      field(&DailyLossData::LevelData, "LevelData", {.flags = platform::record::kNullWhenEmpty}),
  };
};

}  // namespace app::admin::game::apis::dto
