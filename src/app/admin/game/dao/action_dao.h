// Reads of the players' actions in the statistics database (StaticsDb) and
// the day keys the action and loss views count by. The statistics are
// written by another system; a document that does not read is skipped.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/action_statics.h"

namespace app::admin::game::dao {

// Day (Unix seconds of its local midnight) -> channel id -> that day's
// events of the channel, in ascending update time.
using ActionsByDayAndChannel = std::map<uint32_t, std::map<uint32_t, std::vector<records::StaticsAction>>>;

// The events of action `actionId` whose update time lies in [start, end],
// of `channelId` alone unless it is kAllChannels, grouped by local day and
// channel. The read takes 30 seconds at most; a failed find reads as no
// events (nothing logged), a cursor cut short keeps what it read.
ActionsByDayAndChannel GetActionData(const GameDb& statics, int32_t channelId, uint32_t actionId, uint32_t start,
                                     uint32_t end);

// The Unix seconds of local midnight of the calendar day holding `t`.
uint32_t GetDateStart(uint32_t t);

// The day keys of [start, end]: `start`, then each next local midnight
// while it is not later than `end` (one day for a range within one day,
// none when start lies after end). Never steps past the 32-bit range.
std::vector<uint32_t> DaysOf(uint32_t start, uint32_t end);

// The daily action records whose day lies in [start, end], by ascending
// day, within three seconds. A failed find is logged and reads as none; a
// cursor cut short keeps what it read.
std::vector<records::UserActionStatics> GetUserActionStatics(const GameDb& statics, uint32_t start, uint32_t end);

}  // namespace app::admin::game::dao
