// What the daily report and the two user series share: their days (local
// calendar days, so that a 23- or 25-hour day is still one day), the
// channels a report is cut by, the new accounts per day and the index of
// who logged in on which day through which channel.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/user_statics.h"
#include "util/date.h"

namespace app::admin::game::areas {

using AccountSet = std::unordered_set<uint32_t>;

// The days of a report from the day of `start` while they are not after
// `end` (at least that first day, whatever `end` is), keyed by the Unix
// seconds of their local midnight, with the days up to `ahead` calendar
// days past the last one, which the retention counts look at.
class CalendarDays {
 public:
  CalendarDays(const util::Time& start, const util::Time& end, int ahead);
  // The days of the range.
  size_t size() const { return size_; }
  uint32_t Day(size_t i) const { return keys_[i]; }
  // The day `n` (at most `ahead`) calendar days after day i.
  uint32_t Later(size_t i, int n) const { return keys_[i + static_cast<size_t>(n)]; }

 private:
  size_t size_ = 0;
  std::vector<uint32_t> keys_;
};

// The channels whose rows a report gives: the listed ones for a negative
// `channelId` (every channel), else that one.
std::vector<uint32_t> TargetChannels(int32_t channelId, const std::vector<uint32_t>& channels);

// Who logged in on a day through a channel, from the login records read.
class LoginIndex {
 public:
  void Add(const records::LoginStatic& login);
  // Whether any login record of any channel was read for the day.
  bool Holds(uint32_t day) const { return days_.contains(day); }
  // The accounts of the day and channel; nullptr when there are none.
  const AccountSet* Accounts(uint32_t day, uint32_t channel) const;

 private:
  std::unordered_map<uint32_t, std::unordered_map<uint32_t, AccountSet>> days_;
};

// How many of `accounts` logged in on `later_day` through `channel`.
uint32_t calcNRention(const LoginIndex& index, uint32_t later_day, uint32_t channel, const AccountSet& accounts);

// The new accounts of one day: per channel, one entry per record in the
// order read (a repeated record counts twice).
struct DailyDnuStatics {
  uint32_t Date = 0;
  std::unordered_map<uint32_t, std::vector<uint32_t>> ChannelData;
};

class DailyDnu {
 public:
  // The new accounts of the channel on the day (empty when none).
  const std::vector<uint32_t>& Of(uint32_t day, uint32_t channel) const;
  std::unordered_map<uint32_t, DailyDnuStatics> days;
};

// The new-account records of [start, end] of `channelId` (-1: every
// channel) by day; a day's entry names every target channel.
DailyDnu getDailyReportDnu(const dao::GameDb& statics, int32_t channelId, const util::Time& start,
                           const util::Time& end, const std::vector<uint32_t>& targets);

// The logins that the series count: from the start through 29 days after
// the end, and those of the days 44 and 59 days after each day of `days`.
// Overlapping ranges are read once.
LoginIndex ReadSeriesLogins(const dao::GameDb& statics, int32_t channelId, const util::Time& start,
                            const util::Time& end, const CalendarDays& days);

// The day offsets of the entries of a series: 1 .. 29, then 44 and 59.
inline constexpr std::array<int, 31> kSeriesOffsets = [] {
  std::array<int, 31> offsets{};
  for (int i = 0; i < 29; ++i) offsets[i] = i + 1;
  offsets[29] = 44;
  offsets[30] = 59;
  return offsets;
}();
inline constexpr int kSeriesAhead = kSeriesOffsets.back();

// The Unix seconds of `t`, cut to 32 bits as the statistics store days.
uint32_t Seconds32(const util::Time& t);

}  // namespace app::admin::game::areas
