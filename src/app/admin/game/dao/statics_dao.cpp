/*
 * Reads daily records of two collections through one template, ReadDays, which builds the filter
 * with DayRangeFilter, runs the find and logs a failure. The public readers differ just in record
 * type, collection and the name of the day field. GetDateString stands apart and uses no database.
 */
#include "app/admin/game/dao/statics_dao.h"

#include <cstdio>
#include <ctime>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"
#include "platform/log/log.h"

namespace app::admin::game::dao {

namespace {

constexpr std::chrono::seconds kStaticsLimit{3};

template <typename R>
std::vector<R> ReadDays(const GameDb& statics, std::string_view collection, std::string_view day_key, int32_t channelId,
                        uint32_t start, uint32_t end) {
  // FindSpec keeps a reference to the filter, so it has to live until FindRecords returns. No sort
  // is requested, so callers should not count on day order.
  const platform::mongo::Document filter = DayRangeFilter(day_key, channelId, start, end);
  auto records = FindRecords<R>({.reader = {statics, kStaticsLimit}, .collection = collection, .filter = filter});
  if (!records) {
    // Both readers report under the same words.
    statics.log.Error("GetLoginData err:" + records.error().text);
    return {};
  }
  return std::move(*records);
}

}  // namespace

// For example, "date", channel 7, 100 and 200 give {date: {$gte: 100, $lte: 200}, channelid: 7}; a
// start above the end matches nothing.
platform::mongo::Document DayRangeFilter(std::string_view day_key, int32_t channelId, uint32_t start, uint32_t end) {
  platform::mongo::Document range;
  range.Int64("$gte", start).Int64("$lte", end);
  platform::mongo::Document filter;
  filter.Doc(day_key, range);
  if (channelId != kAllChannels) filter.Int32("channelid", channelId);
  return filter;
}

std::vector<records::LoginStatic> GetLoginData(const GameDb& statics, int32_t channelId, uint32_t start, uint32_t end) {
  return ReadDays<records::LoginStatic>(statics, "statics_login", "staticstime", channelId, start, end);
}

std::vector<records::Dnu> GetDnuData(const GameDb& statics, int32_t channelId, uint32_t start, uint32_t end) {
  return ReadDays<records::Dnu>(statics, "statics_dnu", "date", channelId, start, end);
}

std::string GetDateString(uint32_t t) {
  const std::time_t secs = t;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  // tm counts years from 1900 and months from 0, so 5 January 2025 is held as 125, 0, 5 and
  // printed as "20250105".
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace app::admin::game::dao
