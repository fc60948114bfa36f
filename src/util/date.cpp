/*
 * Converts between instants and calendar days in the process's local time zone. Instants are
 * broken down by local_day_of and put back together by local_time, so both directions follow the
 * same zone rules. "Today" comes from util::clock and so follows a fixed test clock.
 * GetDateFromStr reports errors with the input quoted, while the functions that return a plain
 * Time fall back to a default one when mktime fails.
 */
#include "util/date.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/json/record.h"
#include "util/clock.h"

namespace util {

namespace {

using std::chrono::microseconds;

std::tm local_day_of(time_t secs) {
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

// Seconds of an instant, rounded down: 23:59:59.5 belongs to 23:59:59.
time_t floor_seconds(const Time& t) {
  const int64_t us = t.point().time_since_epoch().count();
  // Integer division truncates towards zero, so negative values are rounded by hand: -1500000
  // becomes -(2499999 / 1000000) = -2, where plain division would give -1.
  return static_cast<time_t>(us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000));
}

// The local wall-clock time read back as an instant. A wall-clock time that
// a daylight-saving change skips comes back as the zone's rules place it.
platform::Result<Time> local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight-saving time applies.
  tm.tm_isdst = -1;
  errno = 0;
  const time_t secs = std::mktime(&tm);
  // -1 is also the valid second just before the epoch, so only errno, cleared above, tells a
  // failure from that instant.
  if (secs == static_cast<time_t>(-1) && errno != 0) return std::unexpected("time out of range");
  return Time::from_unix(static_cast<int64_t>(secs));
}

std::string day_text(const std::tm& tm, const char* format) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; GetDateFromStr checks the month first.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `width` digits at `at`.
bool digits(std::string_view s, size_t at, size_t width, int& out) {
  if (at + width > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The text as the error quotes it: escaped, and cut short, since it comes
// from outside and ends up in answers and log lines.
std::string quoted(std::string_view s) {
  constexpr size_t kShown = 64;
  std::string out = "\"";
  for (size_t i = 0; i < s.size() && i < kShown; ++i) {
    // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (s.size() > kShown) out += "...";
  out += '"';
  return out;
}

}  // namespace

std::string GetStrDate(uint32_t curTime) {
  if (curTime == 0) return "";
  return day_text(local_day_of(static_cast<time_t>(curTime)), "%04d-%02d-%02d");
}

std::string GetDayText(int64_t unix_seconds, int days) {
  namespace ch = std::chrono;
  const std::tm local = local_day_of(static_cast<time_t>(unix_seconds));
  // Counts in calendar days, not in steps of 86400 seconds, so a daylight-saving change cannot
  // shift the date: 2024-02-28 plus 2 gives 2024-03-01.
  const ch::year_month_day day{ch::sys_days{ch::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday} +
                               ch::days{days}};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return buf;
}

platform::Result<Time> GetDateFromStr(std::string_view d) {
  auto fail = [&](const char* why) { return std::unexpected("parsing day " + quoted(d) + ": " + why); };
  int year = 0, month = 0, day = 0;
  if (d.size() != 10 || !digits(d, 0, 4, year) || d[4] != '-' || !digits(d, 5, 2, month) || d[7] != '-' ||
      !digits(d, 8, 2, day))
    return fail("want YYYY-MM-DD");
  if (month < 1 || month > 12) return fail("month out of range");
  // Needed because mktime would not refuse such a day but carry it over: 2023-02-29 would turn
  // into 1 March.
  if (day < 1 || day > days_in_month(year, month)) return fail("day out of range");
  auto t = local_time(year, month, day, 0, 0, 0);
  if (!t) return fail("time out of range");
  return *t;
}

Time GetCurDate() {
  const std::tm today = local_day_of(clock::NowSeconds());
  return local_time(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 0, 0).value_or(Time{});
}

std::string GetCurDateString() { return day_text(local_day_of(clock::NowSeconds()), "%04d%02d%02d"); }

Time GetDateEnd(const Time& t) {
  const std::tm day = local_day_of(floor_seconds(t));
  return local_time(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, 23, 59, 59).value_or(Time{});
}

Time AddDays(const Time& t, int days) {
  const time_t secs = floor_seconds(t);
  const std::tm day = local_day_of(secs);
  // The day may leave the month, as mktime carries it over: 31 January plus 1 is day 32, read as 1
  // February. The wall-clock time is kept, so a moved day can span 23 or 25 hours.
  auto moved = local_time(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday + days, day.tm_hour, day.tm_min, day.tm_sec);
  if (!moved) return Time{};
  // Keep the fraction of a second that the wall clock does not carry.
  return Time(moved->point() + (t.point() - Time::from_unix(secs).point()));
}

// Text that does not parse gives 0, the same as a real zero. Other values wrap modulo 2^32:
// 4294967297 becomes 1 and -1 becomes 4294967295.
uint32_t Str2UInt32(std::string_view text) {
  int64_t wide = 0;
  if (!platform::record::from_text(text, wide)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(wide));
}

}  // namespace util
