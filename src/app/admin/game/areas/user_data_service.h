// The user series per channel and calendar day: how many of the day's new
// accounts (ListNewDau) or active accounts (ListActiveDau) log in 1 .. 29,
// 44 and 59 days later.
#pragma once

#include <cstdint>
#include <vector>

#include "app/admin/game/areas/channels.h"
#include "app/admin/game/areas/daily_statics.h"
#include "app/admin/game/records/user_series.h"
#include "util/date.h"

namespace app::admin::game::areas {

class UserDataService {
 public:
  // Over the statistics database.
  explicit UserDataService(dao::GameDb statics, Channels channels = Channels())
      : statics_(std::move(statics)), channels_(std::move(channels)) {}

  // One row per calendar day of [start, end] (at least the start's) and
  // target channel (TargetChannels); `channelId` as in the daily report.
  std::vector<records::ChannelNewDau> ListNewDau(int32_t channelId, const util::Time& start, const util::Time& end,
                                                 const std::vector<uint32_t>& channels) const;
  std::vector<records::ChannelActiveDau> ListActiveDau(int32_t channelId, const util::Time& start,
                                                       const util::Time& end,
                                                       const std::vector<uint32_t>& channels) const;
  // The same for the channels `channelId` shows (Channels::For); the new
  // accounts' series shows channel 1 alone where that is none.
  std::vector<records::ChannelNewDau> ListNewDau(int32_t channelId, const util::Time& start,
                                                 const util::Time& end) const;
  std::vector<records::ChannelActiveDau> ListActiveDau(int32_t channelId, const util::Time& start,
                                                       const util::Time& end) const {
    return ListActiveDau(channelId, start, end, channels_.For(channelId));
  }

 private:
  // The series entries of `accounts` from day i for `channel`; null when
  // no login of any channel was read for the day.
  static records::SeriesCounts getSeries(const LoginIndex& logins, const CalendarDays& days, size_t i, uint32_t channel,
                                         const AccountSet& accounts);

  dao::GameDb statics_;
  Channels channels_;
};

}  // namespace app::admin::game::areas
