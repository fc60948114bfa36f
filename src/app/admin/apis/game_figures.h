// What the views of the game figures (logins, reports, series, funnels,
// loss tables, online counts) share in their requests and answers: the day
// texts of a range, a query bound without the console database, and lists
// answered as null when empty.
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/dao/channel_dao.h"
#include "platform/http/bind.h"
#include "platform/http/context.h"
#include "platform/json/record.h"
#include "util/date.h"

namespace app::admin::apis {

// The refusal of a range that does not name both its first and its last
// day, the same in every view.
inline constexpr std::string_view kNeedFirstAndLastDay = "请选择开始日期和结束日期";

// The Unix seconds of local midnight of the day text `d`, cut to 32 bits.
// A text that is not a day reads as the zero time (year 1), 2288912640 cut
// to 32 bits, which matches no statistics day.
uint32_t GetDateFromStr(std::string_view d);

// Writes a binding failure to the request logger and answers code 500 with it.
void AnswerBindFailure(platform::http::Context& c, const std::string& error);

// The first and the last day of a range, read from the first two texts
// (more are ignored) as local midnights. The error is the answer's text:
// kNeedFirstAndLastDay for fewer than two texts, else the day parser's.
struct DayRange {
  util::Time start, end;
  // As the statistics' 32-bit Unix seconds: local midnight of the first day,
  // and 23:59:59 of the last.
  uint32_t first_second() const;
  uint32_t last_second() const;
};
std::expected<DayRange, std::string> ReadDayRange(const std::vector<std::string>& texts);

// The channels of a view cut by channel: for `channelId` -1 every listed
// channel, in stored order; else none.
std::vector<uint32_t> ChannelsFor(const game::dao::channelDao& channels, int32_t channelId);

// Binds and validates `record` from the query string, without the console
// database; a failure is written to the request logger and answered with
// code 500 and its text (false).
template <platform::record::Record R>
bool BindQueryOrAnswer(platform::http::Context& c, R& record) {
  auto r = platform::http::bind::FromQuery(c, record);
  if (r) r = platform::http::bind::Validate(record);
  if (!r) AnswerBindFailure(c, r.error());
  return r.has_value();
}

}  // namespace app::admin::apis
