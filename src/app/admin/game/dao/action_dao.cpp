/*
 * Reads player actions from the statistics database and supplies the local-midnight day keys by
 * which they are grouped. GetActionData streams the events of one action and files each under its
 * day and channel; GetUserActionStatics reads records that already cover a day. GetDateStart and
 * DaysOf share one midnight calculation, so their keys match, except that DaysOf begins with
 * `start` exactly as given.
 */
#include "app/admin/game/dao/action_dao.h"

#include <ctime>
#include <limits>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"
#include "app/admin/game/dao/statics_dao.h"
#include "platform/log/log.h"

namespace app::admin::game::dao {

namespace {

using platform::mongo::Document;

constexpr std::chrono::seconds kActionLimit{30};
constexpr std::chrono::seconds kDailyActionLimit{3};

Document ascending(std::string_view key) {
  Document sort;
  sort.Int32(key, 1);
  return sort;
}

// Local midnight of the calendar day `days_after` days after the day of
// `t`, in wide seconds.
int64_t local_midnight(uint32_t t, int days_after) {
  const std::time_t secs = t;
  std::tm tm{};
  localtime_r(&secs, &tm);
  // May run past the month's end, as January 32; mktime turns that into February 1.
  tm.tm_mday += days_after;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  // Lets mktime work out daylight saving for the new date; the flag left from `t` could put the
  // result an hour off midnight.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace

ActionsByDayAndChannel GetActionData(const GameDb& statics, int32_t channelId, uint32_t actionId, uint32_t start,
                                     uint32_t end) {
  Document filter = DayRangeFilter("updatetime", channelId, start, end);
  filter.Int64("actionid", actionId);
  ActionsByDayAndChannel grouped;
  (void)ForEachRecord<records::StaticsAction>({.reader = {statics, kActionLimit},
                                               .collection = "statics_action",
                                               .filter = filter,
                                               .options = {.sort = ascending("updatetime")}},
                                              [&](records::StaticsAction&& action) {
                                                // Day and channel are taken before the move below
                                                // gives the event away.
                                                const uint32_t day = GetDateStart(action.UpdateTime);
                                                const uint32_t channel = action.ChannelId;
                                                grouped[day][channel].push_back(std::move(action));
                                              });
  return grouped;
}

uint32_t GetDateStart(uint32_t t) { return static_cast<uint32_t>(local_midnight(t, 0)); }

// Monday 10:00 to Wednesday 09:00 gives Monday 10:00, Tuesday 00:00 and Wednesday 00:00, so a
// caller that needs midnight keys throughout must pass a midnight as `start`.
std::vector<uint32_t> DaysOf(uint32_t start, uint32_t end) {
  std::vector<uint32_t> days;
  int64_t day = start;
  while (day <= end) {
    days.push_back(static_cast<uint32_t>(day));
    const int64_t next = local_midnight(static_cast<uint32_t>(day), 1);
    // A mktime failure gives -1, which the first test stops; the second keeps the cast to 32 bits
    // from wrapping to an early day.
    if (next <= day || next > std::numeric_limits<uint32_t>::max()) break;
    day = next;
  }
  return days;
}

std::vector<records::UserActionStatics> GetUserActionStatics(const GameDb& statics, uint32_t start, uint32_t end) {
  const Document filter = DayRangeFilter("staticstime", kAllChannels, start, end);
  auto records = FindRecords<records::UserActionStatics>({.reader = {statics, kDailyActionLimit},
                                                          .collection = "daily_action",
                                                          .filter = filter,
                                                          .options = {.sort = ascending("staticstime")}});
  if (!records) {
    statics.log.Error("GetUserActionStatics err:" + records.error().text);
    return {};
  }
  return std::move(*records);
}

}  // namespace app::admin::game::dao
