// Cron expressions with a seconds field and when they are next due.
//
// Grammar: six fields separated by blanks — second (0-59), minute (0-59),
// hour (0-23), day of month (1-31), month (1-12 or jan-dec) and day of week
// (0-6 with Sunday 0, or sun-sat); names in any case. With five fields the
// day of week is left out (every day). A field is a list joined by "," of:
// "*" or "?" (every value), a value, a range "a-b", each optionally with a
// step "/n". A single value with a step runs to the field's maximum ("5/20"
// in seconds is 5, 25, 45); a step larger than the range matches its first
// value only. When both day fields are restricted, a day matching either is
// due. Descriptors: "@yearly" ("@annually"), "@monthly", "@weekly",
// "@daily" ("@midnight"), "@hourly" and "@every <duration>" (such as "90s"
// or "1h30m"; under one second counts as one second, fractions of a second
// are dropped). Times are those of the process's local time zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cron/clock.h"
#include "platform/result/result.h"

namespace platform::cron {

class Schedule {
 public:
  // The first due time strictly after `after`, in whole seconds; nullopt
  // when there is none within five years (such as the 30th of February).
  std::optional<TimePoint> Next(TimePoint after) const;

  // The fields as bit sets (bit n: value n is due) and whether a day field
  // was written as "*" or "?", for fixed-time schedules.
  struct Fields {
    uint64_t second = 0, minute = 0, hour = 0, day_of_month = 0, month = 0, day_of_week = 0;
    bool any_day_of_month = false, any_day_of_week = false;
  };

 private:
  friend Result<Schedule> Parse(std::string_view spec);
  bool every_ = false;
  std::chrono::seconds delay_{0};  // "@every"
  Fields fields_;
};

// The schedule of an expression, or what is wrong with it.
Result<Schedule> Parse(std::string_view spec);

}  // namespace platform::cron
