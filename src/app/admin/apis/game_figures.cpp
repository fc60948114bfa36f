/*
 * Converts day texts into the 32-bit seconds that statistics are keyed by, and lists the channels
 * for views cut by channel. One path reads a single day and never fails; the other reads a range
 * and returns the parser's error. A range keeps both days as midnights and becomes seconds only
 * through its two accessors.
 */
#include "app/admin/apis/game_figures.h"

#include "app/admin/game/dao/channel_dao.h"
#include "app/admin/game/dao/statics_dao.h"
#include "platform/http/response.h"
#include "util/date.h"

namespace app::admin::apis {

namespace {
// 0001-01-01 00:00:00 UTC in Unix seconds.
constexpr int64_t kZeroTime = -62135596800;
}  // namespace

uint32_t GetDateFromStr(std::string_view d) {
  auto day = util::GetDateFromStr(d);
  const int64_t secs = day ? day->unix_seconds() : kZeroTime;
  // Going through uint64_t makes the cut a wrap modulo 2^32: -62135596800 + 15 * 4294967296 =
  // 2288912640.
  return static_cast<uint32_t>(static_cast<uint64_t>(secs));
}

std::expected<DayRange, std::string> ReadDayRange(const std::vector<std::string>& texts) {
  if (texts.size() < 2) return std::unexpected(std::string(kNeedFirstAndLastDay));
  auto start = util::GetDateFromStr(texts[0]);
  if (!start) return std::unexpected(start.error());
  auto end = util::GetDateFromStr(texts[1]);
  if (!end) return std::unexpected(end.error());
  return DayRange{*start, *end};
}

uint32_t DayRange::first_second() const { return static_cast<uint32_t>(start.unix_seconds()); }

// `end` itself stays at midnight; the step to the day's last second happens here.
uint32_t DayRange::last_second() const { return static_cast<uint32_t>(util::GetDateEnd(end).unix_seconds()); }

void AnswerBindFailure(platform::http::Context& c, const std::string& error) {
  c.Log().Error(error);
  platform::http::response::Error(c, 500, error);
}

std::vector<uint32_t> ChannelsFor(const game::dao::channelDao& channels, int32_t channelId) {
  std::vector<uint32_t> ids;
  // An empty result also stands for one specific channel, not just for an empty channel table.
  if (channelId != game::dao::kAllChannels) return ids;
  for (const auto& channel : channels.ListChannel()) ids.push_back(channel.ChannelId);
  return ids;
}

}  // namespace app::admin::apis
