// The daily report per channel: new accounts, active accounts and how many
// of the new accounts come back 1, 2, 6, 14 and 29 calendar days later.
#pragma once

#include <cstdint>
#include <vector>

#include "app/admin/game/areas/channels.h"
#include "app/admin/game/areas/daily_statics.h"
#include "app/admin/game/records/user_series.h"
#include "util/date.h"

namespace app::admin::game::areas {

// One channel of one day of the daily report.
struct DailyReportChannelDauInfo {
  uint32_t ChannelId = 0;
  AccountSet AccountIds;  // the day's new accounts of the channel
  uint32_t DAU = 0;
  uint32_t Retention2 = 0;
  uint32_t Retention3 = 0;
  uint32_t Retention7 = 0;
  uint32_t Retention15 = 0;
  uint32_t Retention30 = 0;
};

class BusinessService {
 public:
  // Over the statistics database.
  explicit BusinessService(dao::GameDb statics, Channels channels = Channels())
      : statics_(std::move(statics)), channels_(std::move(channels)) {}

  // One row per calendar day of [start, end] (at least the start's) and
  // target channel (TargetChannels), in that order. `channelId` -1 reads
  // every channel's records, another value only that channel's.
  std::vector<records::ChannelDailyReport> ListDailyReport(int32_t channelId, const util::Time& start,
                                                           const util::Time& end,
                                                           const std::vector<uint32_t>& channels) const;
  // The same for the channels `channelId` shows (Channels::For).
  std::vector<records::ChannelDailyReport> ListDailyReport(int32_t channelId, const util::Time& start,
                                                           const util::Time& end) const {
    return ListDailyReport(channelId, start, end, channels_.For(channelId));
  }

 private:
  // The active accounts and retention of day i for `channel`; all 0 when
  // no login of any channel was read for the day.
  static DailyReportChannelDauInfo getDailyReportDau(const LoginIndex& logins, const DailyDnu& dnu,
                                                     const CalendarDays& days, size_t i, uint32_t channel);

  dao::GameDb statics_;
  Channels channels_;
};

}  // namespace app::admin::game::areas
