// A point in time as records store it: microseconds since the Unix epoch,
// with a distinct zero value (the "no time" of an empty field).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::record {

class Time {
 public:
  using clock = std::chrono::system_clock;
  using time_point = std::chrono::sys_time<std::chrono::microseconds>;

  Time() = default;
  explicit Time(time_point tp) : tp_(tp), set_(true) {}
  static Time now();
  static Time from_unix(int64_t seconds);

  bool is_zero() const { return !set_; }
  time_point point() const { return tp_; }
  int64_t unix_seconds() const;

  // Local time with offset, e.g. "2026-12-16T08:31:29.123456+08:00";
  // the zero time is "0001-01-01T00:00:00Z".
  std::string to_rfc3339() const;
  // "2026-12-16 08:31:29" in local time, as SQL columns take it.
  std::string to_sql() const;
  // Reads RFC 3339 (with or without fraction and offset) and "YYYY-MM-DD HH:MM:SS"
  // (local time).
  static std::optional<Time> parse(std::string_view text);

  friend bool operator==(const Time& a, const Time& b) { return a.set_ == b.set_ && (!a.set_ || a.tp_ == b.tp_); }

 private:
  time_point tp_{};
  bool set_ = false;
};

// Local wall-clock text of now: "2026-12-16 08:31:29" (date_sep "-"), or
// "2026/12/16 08:31:29" (date_sep "/").
std::string local_now_text(char date_sep = '-');

// Now in the HTTP date form: "Wed, 16 Dec 2026 08:31:29 GMT"; the text stays
// this thread's until its next call.
const std::string& http_date_now();

}  // namespace platform::record
