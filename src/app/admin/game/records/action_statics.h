// What players do, as another system records it in the statistics
// database: single action events ("statics_action") and, per account and
// day, the actions done that day ("daily_action"). This system only reads
// them; the stored keys are the field names in lower case, matched by the
// record readers without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::records {

// One action event of "statics_action". The guide action carries its step
// in Paras; the device events of new accounts are those of action 304.
struct StaticsAction {
  uint32_t ActionId = 0;
  std::string AccountId;  // stored as decimal text
  uint32_t ChannelId = 0;
  std::string Paras;
  std::string Ip;
  std::string DevId;
  uint32_t UpdateTime = 0;  // Unix seconds
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(StaticsAction, ActionId),   BRANDEL_FIELD(StaticsAction, AccountId),
      BRANDEL_FIELD(StaticsAction, ChannelId),  BRANDEL_FIELD(StaticsAction, Paras),
      BRANDEL_FIELD(StaticsAction, Ip),         BRANDEL_FIELD(StaticsAction, DevId),
      BRANDEL_FIELD(StaticsAction, UpdateTime),
  };
};

// One action inside a day's record of an account.
struct Action {
  uint32_t Id = 0;
  std::string Params;
  uint32_t UpdateTime = 0;  // Unix seconds
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(Action, Id),
      BRANDEL_FIELD(Action, Params),
      BRANDEL_FIELD(Action, UpdateTime),
  };
};

// One document of "daily_action": the actions of one account on one day.
struct UserActionStatics {
  uint32_t AccountId = 0;
  uint32_t StaticsTime = 0;  // the day, as Unix seconds of its local midnight
  std::vector<Action> Actions;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(UserActionStatics, AccountId),
      BRANDEL_FIELD(UserActionStatics, StaticsTime),
      BRANDEL_FIELD(UserActionStatics, Actions),
  };
};

// The column an action is counted under: "304,a" for an action with a
// parameter, "304" for one without.
inline std::string GetColName(const Action& action) {
  std::string name = std::to_string(action.Id);
  if (!action.Params.empty()) name += "," + action.Params;
  return name;
}

}  // namespace app::admin::game::records
