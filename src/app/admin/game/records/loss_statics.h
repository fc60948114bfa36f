// The levels and missions that accounts reach per day, as another system
// records them in the statistics database ("loss_level", "loss_mission").
// Stored keys are the field names in lower case.
#pragma once

#include <cstdint>
#include <tuple>

#include "platform/json/record.h"

namespace app::admin::game::records {

// A level an account reached on a day.
struct LossLevel {
  uint32_t Date = 0;  // the day, as Unix seconds of its local midnight
  uint32_t AccountId = 0;
  uint32_t Level = 0;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(LossLevel, Date),
      BRANDEL_FIELD(LossLevel, AccountId),
      BRANDEL_FIELD(LossLevel, Level),
  };
};

// A mission an account reached on a day.
struct LossMission {
  uint32_t Date = 0;  // the day, as Unix seconds of its local midnight
  uint32_t AccountId = 0;
  uint32_t MissionId = 0;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(LossMission, Date),
      BRANDEL_FIELD(LossMission, AccountId),
      BRANDEL_FIELD(LossMission, MissionId),
  };
};

}  // namespace app::admin::game::records
