/*
 * Builds two login views from the statistics database: a daily count and a retention table. Each
 * reads its login records in one go, groups them by their stored day key, then walks the range in
 * fixed 24-hour steps and looks each instant up in that grouping. The daily count tallies records,
 * while retention collects account ids into sets, so a repeated login of one account in a day adds
 * nothing there.
 */
#include "app/admin/game/areas/statics_service.h"

#include <cstdio>
#include <ctime>
#include <unordered_map>

#include "app/admin/game/areas/daily_statics.h"
#include "app/admin/game/dao/statics_dao.h"

namespace app::admin::game::areas {

namespace {

constexpr int64_t kDay = 24 * 3600;
// Sets both the number of retention columns and how far past the end logins are read, so the two
// stay in step.
constexpr int kRentionDays = 30;

// `format` must take exactly three ints, in the order year, month, day; the result is in the
// process's local time zone.
std::string local_day(int64_t unix_seconds, const char* format) {
  const std::time_t secs = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, format, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// Calls visit(instant) every 24 hours from `start` while not after `end`,
// at least once.
template <class F>
void every_24_hours(const util::Time& start, const util::Time& end, F&& visit) {
  const int64_t last = end.unix_seconds();
  int64_t at = start.unix_seconds();
  do {
    visit(at);
    at += kDay;
  } while (at <= last);
}

// For example, 25 of 200 gives "25|12.50%". `base` must not be zero; the caller passes the size of
// a set that exists only because an account was inserted.
std::string rate_text(uint32_t count, uint32_t base) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%u|%.2f%%", count, static_cast<double>(count) * 100 / base);
  return buf;
}

}  // namespace

std::vector<records::Dau> StaticsService::GetDau(const util::Time& start, const util::Time& end) const {
  std::unordered_map<uint32_t, uint32_t> per_day;
  for (const auto& login : dao::GetLoginData(statics_, dao::kAllChannels, Seconds32(start), Seconds32(end)))
    ++per_day[login.StaticsTime];
  std::vector<records::Dau> points;
  every_24_hours(start, end, [&](int64_t at) {
    auto n = per_day.find(static_cast<uint32_t>(at));
    points.push_back({.Day = local_day(at, "%d-%02d-%02d"), .Count = n == per_day.end() ? 0 : n->second});
  });
  return points;
}

std::vector<records::SysRention> StaticsService::GetRention(const util::Time& start, const util::Time& end) const {
  std::unordered_map<uint32_t, AccountSet> per_day;
  const uint32_t read_to = static_cast<uint32_t>(end.unix_seconds() + kRentionDays * kDay);
  for (const auto& login : dao::GetLoginData(statics_, dao::kAllChannels, Seconds32(start), read_to))
    per_day[login.StaticsTime].insert(login.AccountId);

  auto accounts_of = [&](int64_t at) -> const AccountSet* {
    auto d = per_day.find(static_cast<uint32_t>(at));
    return d == per_day.end() ? nullptr : &d->second;
  };
  std::vector<records::SysRention> rows;
  every_24_hours(start, end, [&](int64_t at) {
    records::SysRention row{.Day = local_day(at, "%04d-%02d-%02d")};
    const AccountSet* base = accounts_of(at);
    if (base) row.NewUserNum = static_cast<uint32_t>(base->size());
    for (int k = 1; k <= kRentionDays; ++k) {
      const AccountSet* later = base ? accounts_of(at + k * kDay) : nullptr;
      // One of the two days has no login records. The text differs from the "0|0.00%" of two days
      // that both have logins but share no account.
      if (!later) {
        row.Rention.push_back(0);
        row.RetionStr.push_back("0|0%");
        continue;
      }
      uint32_t back = 0;
      for (uint32_t account : *base) back += later->contains(account) ? 1 : 0;
      row.Rention.push_back(back);
      row.RetionStr.push_back(rate_text(back, row.NewUserNum));
    }
    rows.push_back(std::move(row));
  });
  return rows;
}

}  // namespace app::admin::game::areas
