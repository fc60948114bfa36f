/*
 * Holds the day keys and in-memory indexes from which the reports count. Records are filed under
 * day, then channel, and found again only when the day key matches exactly, so keys and query
 * bounds both go through Seconds32. Retention is then the overlap of two account sets.
 */
#include "app/admin/game/areas/daily_statics.h"

#include <algorithm>

#include "app/admin/game/dao/statics_dao.h"

namespace app::admin::game::areas {

// Keeps the low 32 bits, so a time before 1970 wraps: -1 becomes 4294967295.
uint32_t Seconds32(const util::Time& t) { return static_cast<uint32_t>(static_cast<uint64_t>(t.unix_seconds())); }

CalendarDays::CalendarDays(const util::Time& start, const util::Time& end, int ahead) {
  // Each day from the start, not from the day before it: a local midnight
  // that a zone skips must not shift every later day.
  const int64_t last = end.unix_seconds();
  // The first day is added before the end is tested, so size() is at least 1 and size() - 1 cannot
  // wrap.
  do {
    keys_.push_back(Seconds32(util::AddDays(start, static_cast<int>(size_))));
    ++size_;
  } while (util::AddDays(start, static_cast<int>(size_)).unix_seconds() <= last);
  // These keys are not part of size_: with 3 days and `ahead` 30 they are start + 3 through start
  // + 32.
  for (int n = 1; n <= ahead; ++n) keys_.push_back(Seconds32(util::AddDays(start, static_cast<int>(size_) - 1 + n)));
}

std::vector<uint32_t> TargetChannels(int32_t channelId, const std::vector<uint32_t>& channels) {
  if (channelId < 0) return channels;
  return {static_cast<uint32_t>(channelId)};
}

void LoginIndex::Add(const records::LoginStatic& login) {
  // A set per channel, so repeated logins of an account on one day count once.
  days_[login.StaticsTime][login.ChannelId].insert(login.AccountId);
}

// The pointer leads into the index and must not outlive it.
const AccountSet* LoginIndex::Accounts(uint32_t day, uint32_t channel) const {
  auto d = days_.find(day);
  if (d == days_.end()) return nullptr;
  auto c = d->second.find(channel);
  return c == d->second.end() ? nullptr : &c->second;
}

uint32_t calcNRention(const LoginIndex& index, uint32_t later_day, uint32_t channel, const AccountSet& accounts) {
  const AccountSet* later = index.Accounts(later_day, channel);
  if (!later) return 0;
  // Walks the smaller set and probes the larger: 10 new accounts against 5000 logins take 10
  // lookups.
  const AccountSet& small = accounts.size() <= later->size() ? accounts : *later;
  const AccountSet& large = &small == &accounts ? *later : accounts;
  uint32_t n = 0;
  for (uint32_t account : small) n += large.contains(account) ? 1 : 0;
  return n;
}

const std::vector<uint32_t>& DailyDnu::Of(uint32_t day, uint32_t channel) const {
  // Static, because callers get a reference that must stay valid after the return.
  static const std::vector<uint32_t> kNone;
  auto d = days.find(day);
  if (d == days.end()) return kNone;
  auto c = d->second.ChannelData.find(channel);
  return c == d->second.ChannelData.end() ? kNone : c->second;
}

DailyDnu getDailyReportDnu(const dao::GameDb& statics, int32_t channelId, const util::Time& start,
                           const util::Time& end, const std::vector<uint32_t>& targets) {
  DailyDnu dnu;
  for (const auto& record : dao::GetDnuData(statics, channelId, Seconds32(start), Seconds32(end))) {
    auto [day, made] = dnu.days.try_emplace(record.Date);
    if (made) {
      day->second.Date = record.Date;
      for (uint32_t channel : targets) day->second.ChannelData[channel];
    }
    // Also adds channels outside `targets` when their records were read.
    day->second.ChannelData[record.ChannelId].push_back(record.AccountId);
  }
  return dnu;
}

LoginIndex ReadSeriesLogins(const dao::GameDb& statics, int32_t channelId, const util::Time& start,
                            const util::Time& end, const CalendarDays& days) {
  struct Range {
    uint32_t from, to;
  };
  const size_t last = days.size() - 1;
  // `days` must reach 59 days ahead. For days 0 to 30 the ranges are 0-59, 44-74 and 59-89, merged
  // into 0-89; for a single day they stay apart.
  std::vector<Range> ranges = {
      {Seconds32(start), Seconds32(util::AddDays(end, 29))},
      {days.Later(0, 44), days.Later(last, 44)},
      {days.Later(0, 59), days.Later(last, 59)},
  };
  // An end more than 29 days before the start inverts the first range, and the merge relies on
  // from <= to.
  std::erase_if(ranges, [](const Range& r) { return r.from > r.to; });
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
  // A long range overlaps its own later days: read every record once.
  std::vector<Range> merged;
  for (const Range& r : ranges) {
    // Sorted by `from`, a range can only overlap the last merged one.
    if (!merged.empty() && r.from <= merged.back().to)
      merged.back().to = std::max(merged.back().to, r.to);
    else
      merged.push_back(r);
  }
  LoginIndex index;
  for (const Range& r : merged)
    for (const auto& login : dao::GetLoginData(statics, channelId, r.from, r.to)) index.Add(login);
  return index;
}

}  // namespace app::admin::game::areas
