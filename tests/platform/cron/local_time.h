// Local times for the cron tests, in a time zone the tests choose.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/cron/clock.h"

namespace crontest {

// Runs the tests of a binary in one fixed zone (UTC+8, no clock changes).
inline const bool kZoneSet = [] {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  return true;
}();

// "2026-12-16 10:00:00" in the current zone.
inline platform::cron::TimePoint At(const std::string& text) {
  std::tm tm{};
  strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

inline std::string Text(std::optional<platform::cron::TimePoint> t) {
  if (!t) return "never";
  const time_t secs = std::chrono::system_clock::to_time_t(*t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %Z", &tm);
  return buf;
}

// Switches the zone for one scope.
class Zone {
 public:
  explicit Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
};

}  // namespace crontest
