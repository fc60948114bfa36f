// The answers of the action funnel and of the user-action views, as the
// game areas compute them from the action records (action_statics.h).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

// One row of the funnel: how many of a day's new accounts of a channel did
// the action (for the guide action: reached the step Para).
struct ChannelActionAnalysis {
  std::string Date;  // day text
  int32_t ChannelId = 0;
  std::string Para;
  uint32_t Total = 0;
  static constexpr auto kFields = std::tuple{
      field(&ChannelActionAnalysis::Date, "Date"),
      field(&ChannelActionAnalysis::ChannelId, "ChannelId"),
      field(&ChannelActionAnalysis::Para, "Para"),
      field(&ChannelActionAnalysis::Total, "Total"),
  };
};

// The actions of one account on one day, each as "<id>, <time>, <params>".
struct SysUserAction {
  uint32_t AccountId = 0;
  std::string StaticsTime;  // eight digits: year, month, day
  std::vector<std::string> Actions;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysUserAction, AccountId, {.json = "userId"}),
      BRANDEL_FIELD(SysUserAction, StaticsTime),
      BRANDEL_FIELD(SysUserAction, Actions),
  };
};

// How many accounts did the action of one column on a day.
struct ActionStatics {
  std::string Action;
  uint32_t Num = 0;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(ActionStatics, Action),
      BRANDEL_FIELD(ActionStatics, Num),
  };
};

// The action counts of one day.
struct SysUserActionStatics {
  std::string StaticsTime;  // eight digits: year, month, day
  std::vector<ActionStatics> Data;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysUserActionStatics, StaticsTime),
      BRANDEL_FIELD(SysUserActionStatics, Data),
  };
};

}  // namespace app::admin::game::records
