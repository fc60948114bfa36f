// The statistics that another system aggregates from the game's logins and
// account creations, and the channels it cuts them by. This system only
// reads them; the stored keys are the field names in lower case, matched by
// the record readers without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/json/record.h"

namespace app::admin::game::records {

// One login record of "statics_login": an account active on a day.
struct LoginStatic {
  uint32_t AccountId = 0;
  uint32_t OnlineTime = 0;
  uint32_t StaticsTime = 0;  // the day, as Unix seconds of its local midnight
  uint32_t ChannelId = 0;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(LoginStatic, AccountId),
      BRANDEL_FIELD(LoginStatic, OnlineTime),
      BRANDEL_FIELD(LoginStatic, StaticsTime),
      BRANDEL_FIELD(LoginStatic, ChannelId),
  };
};

// One new-account record of "statics_dnu".
struct Dnu {
  uint32_t Date = 0;  // the day of creation, as Unix seconds of its local midnight
  uint32_t AccountId = 0;
  uint32_t ChannelId = 0;
  uint32_t CreateTime = 0;
  std::string Ip;
  std::string ExtraInfo;
  std::string UserId;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(Dnu, Date),       BRANDEL_FIELD(Dnu, AccountId), BRANDEL_FIELD(Dnu, ChannelId),
      BRANDEL_FIELD(Dnu, CreateTime), BRANDEL_FIELD(Dnu, Ip),        BRANDEL_FIELD(Dnu, ExtraInfo),
      BRANDEL_FIELD(Dnu, UserId),
  };
};

// One channel of the global "channel" collection; also the answer of the
// channel list.
struct Channel {
  uint32_t ChannelId = 0;
  std::string Name;
  std::string Remark;
  uint32_t UpdateTime = 0;
  std::string StrUpdateTime;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(Channel, ChannelId),  BRANDEL_FIELD(Channel, Name),          BRANDEL_FIELD(Channel, Remark),
      BRANDEL_FIELD(Channel, UpdateTime), BRANDEL_FIELD(Channel, StrUpdateTime),
  };
};

}  // namespace app::admin::game::records
