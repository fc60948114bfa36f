/*
 * Builds the daily report from two reads of the statistics database: the new-account records and
 * the logins, which run past the end so that late returns can be counted. Both are indexed in
 * memory before the loop, so filling a row costs lookups and no further query. Days are matched by
 * their midnight key, which ties both indexes to the calendar built from the same start.
 */
#include "app/admin/game/areas/business_service.h"

#include "app/admin/game/dao/statics_dao.h"

namespace app::admin::game::areas {

namespace {
// The report looks this many calendar days past a day.
constexpr int kReportAhead = 30;
}  // namespace

DailyReportChannelDauInfo BusinessService::getDailyReportDau(const LoginIndex& logins, const DailyDnu& dnu,
                                                             const CalendarDays& days, size_t i, uint32_t channel) {
  DailyReportChannelDauInfo info{.ChannelId = channel};
  const uint32_t day = days.Day(i);
  // Without a login in any channel the day keeps its zeros, retention included, even if its new
  // accounts logged in later.
  if (!logins.Holds(day)) return info;
  const AccountSet* active = logins.Accounts(day, channel);
  info.DAU = active ? static_cast<uint32_t>(active->size()) : 0;
  const auto& made = dnu.Of(day, channel);
  // The set folds repeated records, so an account counts once towards retention.
  info.AccountIds = AccountSet(made.begin(), made.end());
  // The offset is one less than the number in the field's name, as the day itself is day 1:
  // Retention7 looks 6 days later. The largest offset, 29, must stay within kReportAhead.
  auto back = [&](int n) { return calcNRention(logins, days.Later(i, n), channel, info.AccountIds); };
  info.Retention2 = back(1);
  info.Retention3 = back(2);
  info.Retention7 = back(6);
  info.Retention15 = back(14);
  info.Retention30 = back(29);
  return info;
}

std::vector<records::ChannelDailyReport> BusinessService::ListDailyReport(int32_t channelId, const util::Time& start,
                                                                          const util::Time& end,
                                                                          const std::vector<uint32_t>& channels) const {
  const std::vector<uint32_t> targets = TargetChannels(channelId, channels);
  const DailyDnu dnu = getDailyReportDnu(statics_, channelId, start, end, targets);
  LoginIndex logins;
  for (const auto& login :
       dao::GetLoginData(statics_, channelId, Seconds32(start), Seconds32(util::AddDays(end, kReportAhead))))
    logins.Add(login);

  const CalendarDays days(start, end, kReportAhead);
  std::vector<records::ChannelDailyReport> rows;
  rows.reserve(days.size() * targets.size());
  for (size_t i = 0; i < days.size(); ++i) {
    const std::string date = util::GetStrDate(days.Day(i));
    for (uint32_t channel : targets) {
      const auto info = getDailyReportDau(logins, dnu, days, i, channel);
      // DNU counts records, not distinct accounts: records for accounts 7, 7 and 9 give DNU 3,
      // while each retention figure is at most 2.
      rows.push_back({.Date = date,
                      .ChannelId = channel,
                      .DNU = static_cast<uint32_t>(dnu.Of(days.Day(i), channel).size()),
                      .DAU = info.DAU,
                      .Retention2 = info.Retention2,
                      .Retention3 = info.Retention3,
                      .Retention7 = info.Retention7,
                      .Retention15 = info.Retention15,
                      .Retention30 = info.Retention30});
    }
  }
  return rows;
}

}  // namespace app::admin::game::areas
