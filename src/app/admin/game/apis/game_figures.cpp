/*
 * Reads day texts in two ways: GetDateFromStr yields a number for every text, while ReadDayRange
 * hands the parser's error on. DayRange keeps whole times and cuts them to 32 bits when asked.
 */
#include "app/admin/game/apis/game_figures.h"

#include "common/service/error.h"
#include "util/date.h"

namespace app::admin::game::apis {

namespace {
// 0001-01-01 00:00:00 UTC in Unix seconds.
constexpr int64_t kZeroTime = -62135596800;
}  // namespace

uint32_t GetDateFromStr(std::string_view d) {
  auto day = util::GetDateFromStr(d);
  const int64_t secs = day ? day->unix_seconds() : kZeroTime;
  // The casts keep the value modulo 2^32: -62135596800 + 15 * 4294967296 = 2288912640.
  return static_cast<uint32_t>(static_cast<uint64_t>(secs));
}

common::service::Result<DayRange> ReadDayRange(const std::vector<std::string>& texts) {
  if (texts.size() < 2) return std::unexpected(std::string(kNeedFirstAndLastDay));
  // With two unreadable texts the error is that of the first.
  return util::GetDateFromStr(texts[0]).and_then([&](const util::Time& start) {
    return util::GetDateFromStr(texts[1]).transform([&](const util::Time& end) { return DayRange{start, end}; });
  });
}

uint32_t DayRange::first_second() const { return static_cast<uint32_t>(start.unix_seconds()); }

uint32_t DayRange::last_second() const { return static_cast<uint32_t>(util::GetDateEnd(end).unix_seconds()); }

}  // namespace app::admin::game::apis
