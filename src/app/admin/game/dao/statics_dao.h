// Reads of the statistics database (StaticsDb, handed in as `statics`): the daily login and
// new-account records that another system aggregates. Both readers take
// three seconds at most and never fail: a failed find is logged and reads
// as no records, a cursor that fails midway keeps what it read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/user_statics.h"
#include "platform/mongo/bson.h"

namespace app::admin::game::dao {

// The channel id that stands for every channel.
inline constexpr int32_t kAllChannels = -1;

// Login records whose day lies in [start, end]; of `channelId` alone unless
// it is kAllChannels.
std::vector<records::LoginStatic> GetLoginData(const GameDb& statics, int32_t channelId, uint32_t start, uint32_t end);
// New-account records whose day lies in [start, end], the same way.
std::vector<records::Dnu> GetDnuData(const GameDb& statics, int32_t channelId, uint32_t start, uint32_t end);

// The filter both readers send: `day_key` within [start, end], and
// "channelid" when a channel is named.
platform::mongo::Document DayRangeFilter(std::string_view day_key, int32_t channelId, uint32_t start, uint32_t end);

// The local calendar date of the Unix time `t` as eight digits ("20250105").
std::string GetDateString(uint32_t t);

}  // namespace app::admin::game::dao
