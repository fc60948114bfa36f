/*
 * Converts microsecond time points to and from text: RFC 3339 and SQL forms for stored times, and
 * the current time for log lines and HTTP dates. An unset Time is written as a fixed year-1 text
 * that parse() turns back into an unset one, so being unset survives a round trip. Stored times
 * are converted afresh by local_tm(), while the two texts of now go through now_tm(), which
 * remembers its last second per thread.
 */
#include "platform/json/time.h"

#include <cstdio>
#include <ctime>

namespace platform::record {

using namespace std::chrono;

Time Time::now() { return Time(time_point_cast<microseconds>(system_clock::now())); }

// The constructor marks the value as set, so from_unix(0) is a real time at the epoch and not the
// zero time.
Time Time::from_unix(int64_t seconds) {
  return Time(time_point(duration_cast<microseconds>(std::chrono::seconds(seconds))));
}

int64_t Time::unix_seconds() const { return duration_cast<seconds>(tp_.time_since_epoch()).count(); }

namespace {
std::tm local_tm(time_t secs) {
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

// The C library converts a time under one lock for the whole process, and
// nearly every request asks for the current second: each thread keeps the
// last second it converted, with the zone it was converted in (tzset sets
// these; a zone changed by the process converts again).
struct LastSecond {
  time_t secs = -1;
  long zone = 0;
  int daylight = 0;
  const char* names[2] = {nullptr, nullptr};
  std::tm tm{};
};

// Local and UTC results have separate slots, so alternating calls don't evict each other. The zone
// is compared only for local time, as UTC doesn't depend on it; the names are compared by pointer,
// not by text.
std::tm now_tm(time_t secs, bool local) {
  thread_local LastSecond last_local, last_utc;
  LastSecond& last = local ? last_local : last_utc;
  const bool same_zone = !local || (last.zone == ::timezone && last.daylight == ::daylight &&
                                    last.names[0] == ::tzname[0] && last.names[1] == ::tzname[1]);
  if (last.secs == secs && same_zone) return last.tm;
  if (local)
    localtime_r(&secs, &last.tm);
  else
    gmtime_r(&secs, &last.tm);
  last.secs = secs;
  if (local) {
    last.zone = ::timezone;
    last.daylight = ::daylight;
    last.names[0] = ::tzname[0];
    last.names[1] = ::tzname[1];
  }
  return last.tm;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year: January and
  // February belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. For 1970-01-01 y is 1969, era 4 and yoe 369; doy is 306
  // and doe 135080, and 4 * 146097 + 135080 - 719468 gives day 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

std::string Time::to_rfc3339() const {
  if (!set_) return "0001-01-01T00:00:00Z";
  const int64_t us = tp_.time_since_epoch().count();
  // Rounds down for times before 1970 too, so the fraction is never negative: -1 microsecond
  // becomes second -1 with fraction 999999.
  time_t secs = static_cast<time_t>(us >= 0 ? us / 1000000 : (us - 999999) / 1000000);
  const int64_t frac = us - static_cast<int64_t>(secs) * 1000000;
  std::tm tm = local_tm(secs);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<size_t>(n));
  // Trailing zeros go, so 120000 microseconds end as ".12". A fraction of zero is skipped here,
  // which guarantees the loop a non-zero digit to stop at.
  if (frac) {
    std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(frac));
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  const long off = tm.tm_gmtoff;
  if (off == 0) {
    out += 'Z';
  } else {
    // The sign is written apart from the absolute value, so it appears once: -12600 seconds give
    // "-03:30".
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600,
                  (std::labs(off) % 3600) / 60);
    out += buf;
  }
  return out;
}

// The text carries neither fraction nor offset; parse() takes such text as local time, so both
// sides must run in the same zone.
std::string Time::to_sql() const {
  if (!set_) return "0001-01-01 00:00:00";
  const time_t secs = static_cast<time_t>(unix_seconds());
  std::tm tm = local_tm(secs);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::optional<Time> Time::parse(std::string_view s) {
  int y, mo, d, h = 0, mi = 0, sec = 0;
  if (s.size() < 10 || std::sscanf(std::string(s.substr(0, 10)).c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3)
    return std::nullopt;
  size_t i = 10;
  if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) {
    if (s.size() < i + 9) return std::nullopt;
    if (std::sscanf(std::string(s.substr(i + 1, 8)).c_str(), "%2d:%2d:%2d", &h, &mi, &sec) != 3) return std::nullopt;
    i += 9;
  }
  int64_t micros = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits past the sixth are read but dropped, and shorter fractions are padded below: ".5"
      // becomes 500000.
      if (digits < 6) micros = micros * 10 + (s[i] - '0'), ++digits;
      ++i;
    }
    while (digits++ < 6) micros *= 10;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  // Must come before the zone is looked at: the year-1 text means "unset" whether it ends in Z, as
  // to_rfc3339() writes it, or has no zone, as to_sql() does. Otherwise the latter would be
  // converted as a local time.
  if (y == 1 && mo == 1 && d == 1 && h == 0 && mi == 0 && sec == 0 && micros == 0) return Time{};
  int64_t utc =
      days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + sec;
  if (i == s.size()) {
    // No offset: local wall-clock time.
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = sec;
    // Lets mktime decide whether daylight saving applies on that date; a bare date such as
    // "2026-12-16" becomes local midnight.
    tm.tm_isdst = -1;
    utc = static_cast<int64_t>(mktime(&tm));
  } else if (s[i] == 'Z' || s[i] == 'z') {
    if (i + 1 != s.size()) return std::nullopt;
  } else if ((s[i] == '+' || s[i] == '-') && s.size() == i + 6) {
    int oh, om;
    if (std::sscanf(std::string(s.substr(i + 1)).c_str(), "%2d:%2d", &oh, &om) != 2) return std::nullopt;
    // The offset is how far local time is ahead of UTC, so it is subtracted: 08:31:29+08:00
    // becomes 00:31:29 UTC.
    const int64_t off = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    utc -= off;
  } else {
    return std::nullopt;
  }
  return Time(time_point(microseconds(utc * 1000000 + micros)));
}

std::string local_now_text(char date_sep) {
  // Log lines of every request carry it: each thread writes the text once
  // for each second it shows (now_tm converts again when the zone changes).
  thread_local char last_sep = 0;
  thread_local std::tm last{};
  thread_local std::string last_text;
  const std::tm tm = now_tm(system_clock::to_time_t(system_clock::now()), true);
  // Compares the shown fields and not the second count, so a zone change within the same second
  // also rewrites the text. The empty test forces the first write on each thread.
  if (date_sep != last_sep || tm.tm_sec != last.tm_sec || tm.tm_min != last.tm_min || tm.tm_hour != last.tm_hour ||
      tm.tm_mday != last.tm_mday || tm.tm_mon != last.tm_mon || tm.tm_year != last.tm_year || last_text.empty()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d %02d:%02d:%02d", tm.tm_year + 1900, date_sep, tm.tm_mon + 1,
                  date_sep, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    last_text = buf;
    last_sep = date_sep;
    last = tm;
  }
  return last_text;
}

const std::string& http_date_now() {
  // Every answer carries it: each thread writes it once a second.
  thread_local time_t last_secs = -1;
  thread_local std::string last_text;
  const time_t secs = system_clock::to_time_t(system_clock::now());
  // The caller holds a reference to this thread's string, which a later call in a new second
  // overwrites; copy it to keep it longer.
  if (secs != last_secs) {
    const std::tm tm = now_tm(secs, false);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    last_text = buf;
    last_secs = secs;
  }
  return last_text;
}

}  // namespace platform::record
