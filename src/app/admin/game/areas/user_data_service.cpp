/*
 * Builds the per-channel series rows by joining calendar days, target channels and one in-memory
 * index of logins. Each list call works out its channels, lays out the days with room for the
 * later ones, reads the logins once, then fills one row per day and channel through getSeries. The
 * two lists differ in the accounts they follow: ListNewDau takes those made that day,
 * ListActiveDau those that logged in that day.
 */
#include "app/admin/game/areas/user_data_service.h"

namespace app::admin::game::areas {

records::SeriesCounts UserDataService::getSeries(const LoginIndex& logins, const CalendarDays& days, size_t i,
                                                 uint32_t channel, const AccountSet& accounts) {
  // A null series means no logins were read for the day at all; a day with logins where none of
  // these accounts come back gives a full list of counts instead.
  if (!logins.Holds(days.Day(i))) return std::nullopt;
  std::vector<uint32_t> counts;
  counts.reserve(kSeriesOffsets.size());
  // One count per offset, in the order of kSeriesOffsets, so an entry's position tells its offset.
  for (int n : kSeriesOffsets) counts.push_back(calcNRention(logins, days.Later(i, n), channel, accounts));
  return counts;
}

std::vector<records::ChannelNewDau> UserDataService::ListNewDau(int32_t channelId, const util::Time& start,
                                                                const util::Time& end,
                                                                const std::vector<uint32_t>& channels) const {
  const std::vector<uint32_t> targets = TargetChannels(channelId, channels);
  const DailyDnu dnu = getDailyReportDnu(statics_, channelId, start, end, targets);
  // kSeriesAhead extends the calendar past `end`, as the last row still asks for days after it.
  const CalendarDays days(start, end, kSeriesAhead);
  const LoginIndex logins = ReadSeriesLogins(statics_, channelId, start, end, days);

  std::vector<records::ChannelNewDau> rows;
  rows.reserve(days.size() * targets.size());
  for (size_t i = 0; i < days.size(); ++i) {
    const std::string date = util::GetStrDate(days.Day(i));
    for (uint32_t channel : targets) {
      const auto& made = dnu.Of(days.Day(i), channel);
      // Here Dau holds the series and Dnu the head count; in ListActiveDau's rows Dau is the head
      // count and DauList the series.
      rows.push_back({.Date = date,
                      .ChannelId = channel,
                      .Dnu = static_cast<uint32_t>(made.size()),
                      .Dau = getSeries(logins, days, i, channel, AccountSet(made.begin(), made.end()))});
    }
  }
  return rows;
}

std::vector<records::ChannelActiveDau> UserDataService::ListActiveDau(int32_t channelId, const util::Time& start,
                                                                      const util::Time& end,
                                                                      const std::vector<uint32_t>& channels) const {
  const std::vector<uint32_t> targets = TargetChannels(channelId, channels);
  const CalendarDays days(start, end, kSeriesAhead);
  const LoginIndex logins = ReadSeriesLogins(statics_, channelId, start, end, days);

  static const AccountSet kNobody;
  std::vector<records::ChannelActiveDau> rows;
  rows.reserve(days.size() * targets.size());
  for (size_t i = 0; i < days.size(); ++i) {
    const std::string date = util::GetStrDate(days.Day(i));
    for (uint32_t channel : targets) {
      // Null when the index has no accounts for this day and channel: the row is still written,
      // with a count of 0.
      const AccountSet* active = logins.Accounts(days.Day(i), channel);
      rows.push_back({.Date = date,
                      .ChannelId = channel,
                      .Dau = active ? static_cast<uint32_t>(active->size()) : 0,
                      .DauList = getSeries(logins, days, i, channel, active ? *active : kNobody)});
    }
  }
  return rows;
}

std::vector<records::ChannelNewDau> UserDataService::ListNewDau(int32_t channelId, const util::Time& start,
                                                                const util::Time& end) const {
  std::vector<uint32_t> channels = channels_.For(channelId);
  if (channels.empty()) channels = {1};
  return ListNewDau(channelId, start, end, channels);
}

}  // namespace app::admin::game::areas
