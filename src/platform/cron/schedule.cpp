/*
 * Parses cron text into a schedule and finds its next run in local time. Parse accepts either an
 * "@" descriptor or five to six fields; each field is split into list items, and each item becomes
 * a bit mask in which bit v stands for value v. Next then tests a candidate time against these
 * masks, from month down to second, and moves it forward until they match. An "@every" schedule
 * has no masks to search and just adds its delay.
 */
#include "platform/cron/schedule.h"

#include <ctime>
#include <vector>

#include "platform/duration/duration.h"

namespace platform::cron {

namespace {

struct Bounds {
  int min, max;
  const char* const* names;  // lower case, indexed from `min`; null: none
};

constexpr const char* kMonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",  "jul",
                                       "aug", "sep", "oct", "nov", "dec", nullptr};
constexpr const char* kDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat", nullptr};

// Sunday is 0 and the maximum is 6, so 7 is rejected as a day of the week.
constexpr Bounds kSecond{0, 59, nullptr}, kMinute{0, 59, nullptr}, kHour{0, 23, nullptr}, kDayOfMonth{1, 31, nullptr},
    kMonth{1, 12, kMonthNames}, kDayOfWeek{0, 6, kDayNames};

using Failure = std::unexpected<Error>;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Empty pieces are kept: "1,,2" gives three, and the empty one later fails as a number. At least
// one piece comes back even for empty text, so callers may read element 0.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Runs of blanks count as one separator and no empty word is returned, so Parse may look at the
// first character of a word.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A non-negative decimal number (digits only, at most nine of them).
Result<int> number(std::string_view s, std::string_view part) {
  // Nine digits reach at most 999999999, so the sum below cannot overflow an int.
  if (s.empty() || s.size() > 9)
    return Failure("not a number \"" + std::string(s) + "\" in \"" + std::string(part) + "\"");
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return Failure("not a number \"" + std::string(s) + "\" in \"" + std::string(part) + "\"");
    v = v * 10 + (c - '0');
  }
  return v;
}

Result<int> value(std::string_view s, const Bounds& b, std::string_view part) {
  if (b.names) {
    const std::string name = lower(s);
    // The table ends with a null pointer. The position is offset by the minimum: "mar" is at index
    // 2 and gives 1 + 2 = 3. Only these short names match; other text is tried as a number.
    for (int i = 0; b.names[i]; ++i)
      if (name == b.names[i]) return b.min + i;
  }
  return number(s, part);
}

struct Bits {
  uint64_t bits = 0;
  bool any = false;  // "*" or "?" without a step beyond 1
};

// One list item: "*", "?", "v", "a-b", each with an optional "/step".
Result<Bits> item(std::string_view part, const Bounds& b) {
  const auto range_and_step = split(part, '/');
  if (range_and_step.size() > 2) return Failure("more than one \"/\" in \"" + std::string(part) + "\"");
  // A minus sign is read as a range: "-5" splits into an empty text and "5", and the empty one is
  // refused.
  const auto low_high = split(range_and_step[0], '-');
  if (low_high.size() > 2) return Failure("more than one \"-\" in \"" + std::string(part) + "\"");

  int start = 0, end = 0;
  bool any = false;
  if (low_high[0] == "*" || low_high[0] == "?") {
    if (low_high.size() != 1)
      return Failure("\"" + std::string(low_high[0]) + "\" cannot start a range: \"" + std::string(part) + "\"");
    start = b.min, end = b.max, any = true;
  } else {
    auto low = value(low_high[0], b, part);
    if (!low) return Failure(low.error());
    start = end = *low;
    if (low_high.size() == 2) {
      auto high = value(low_high[1], b, part);
      if (!high) return Failure(high.error());
      end = *high;
    }
  }

  int step = 1;
  if (range_and_step.size() == 2) {
    auto s = number(range_and_step[1], part);
    if (!s) return Failure(s.error());
    step = *s;
    if (low_high.size() == 1) end = b.max;  // "v/step" runs to the maximum
    if (step > 1) any = false;
  }
  // These checks come before the loop that sets bits: they keep the shift within 0 to 59, and the
  // step check keeps the loop from running forever.
  if (start < b.min)
    return Failure("beginning of range (" + std::to_string(start) + ") below minimum (" + std::to_string(b.min) +
                   "): " + std::string(part));
  if (end > b.max)
    return Failure("end of range (" + std::to_string(end) + ") above maximum (" + std::to_string(b.max) +
                   "): " + std::string(part));
  if (start > end)
    return Failure("beginning of range (" + std::to_string(start) + ") beyond end of range (" + std::to_string(end) +
                   "): " + std::string(part));
  if (step == 0) return Failure("step of range should be a positive number: " + std::string(part));

  Bits out;
  out.any = any;
  // "10/20" for minutes has start 10, end 59 and step 20, which sets bits 10, 30 and 50.
  for (int v = start; v <= end; v += step) out.bits |= uint64_t{1} << v;
  return out;
}

Result<Bits> field(std::string_view text, const Bounds& b) {
  Bits all;
  for (std::string_view part : split(text, ',')) {
    auto bits = item(part, b);
    if (!bits) return bits;
    all.bits |= bits->bits;
    // One unrestricted item makes the whole list unrestricted, as in "1,*".
    all.any = all.any || bits->any;
  }
  return all;
}

uint64_t every(const Bounds& b) {
  uint64_t bits = 0;
  for (int v = b.min; v <= b.max; ++v) bits |= uint64_t{1} << v;
  return bits;
}

// "0 0 0 * * *" and the like, written out as bits.
Schedule::Fields at(uint64_t second, uint64_t minute, uint64_t hour, std::optional<uint64_t> day_of_month,
                    std::optional<uint64_t> month, std::optional<uint64_t> day_of_week) {
  Schedule::Fields f;
  f.second = second, f.minute = minute, f.hour = hour;
  // A missing argument sets both the full mask and the flag, just as "*" would in a written field.
  f.day_of_month = day_of_month.value_or(every(kDayOfMonth));
  f.any_day_of_month = !day_of_month;
  f.month = month.value_or(every(kMonth));
  f.day_of_week = day_of_week.value_or(every(kDayOfWeek));
  f.any_day_of_week = !day_of_week;
  return f;
}

bool has(uint64_t bits, int v) { return (bits >> v) & 1u; }

std::tm local(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Normalises a broken-down local time whose fields were moved.
time_t settle(std::tm& tm) {
  // -1 lets mktime work out whether summer time applies to the moved date. A flag kept from the
  // old date could shift the result by an hour.
  tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  // Reading the time back brings the weekday and the other fields in line with the result.
  tm = local(t);
  return t;
}

bool day_matches(const Schedule::Fields& f, const std::tm& tm) {
  const bool dom = has(f.day_of_month, tm.tm_mday);
  const bool dow = has(f.day_of_week, tm.tm_wday);
  // When both day fields are restricted, either one is enough: "0 0 0 13 * 5" runs on the 13th and
  // on Fridays. When one is unrestricted, both must hold, so "0 0 0 13 * *" runs on the 13th only.
  if (f.any_day_of_month || f.any_day_of_week) return dom && dow;
  return dom || dow;
}

}  // namespace

Result<Schedule> Parse(std::string_view spec) {
  const auto fields = words(spec);
  if (fields.empty()) return Failure("empty schedule");
  Schedule s;
  if (fields[0].front() == '@') {
    const std::string name = lower(fields[0]);
    if (name == "@every") {
      if (fields.size() != 2) return Failure("\"@every\" takes one duration: " + std::string(spec));
      auto d = platform::duration::Parse(fields[1]);
      if (!d) return Failure("failed to parse duration " + std::string(spec) + ": " + d.error().text);
      s.every_ = true;
      // Fractions of a second are cut off and the delay is at least one second: 2.7 s becomes 2 s,
      // 0.2 s becomes 1 s.
      s.delay_ = std::max(std::chrono::duration_cast<std::chrono::seconds>(*d), std::chrono::seconds(1));
      return s;
    }
    if (fields.size() != 1) return Failure("unrecognized descriptor: " + std::string(spec));
    // This is a mask with bit 0 set, so it matches the value 0: midnight, the full hour or Sunday,
    // depending on the field.
    const uint64_t zero = 1;
    if (name == "@yearly" || name == "@annually")
      s.fields_ = at(zero, zero, zero, uint64_t{1} << 1, uint64_t{1} << 1, {});
    else if (name == "@monthly")
      s.fields_ = at(zero, zero, zero, uint64_t{1} << 1, {}, {});
    else if (name == "@weekly")
      s.fields_ = at(zero, zero, zero, {}, {}, zero);
    else if (name == "@daily" || name == "@midnight")
      s.fields_ = at(zero, zero, zero, {}, {}, {});
    else if (name == "@hourly")
      s.fields_ = at(zero, zero, every(kHour), {}, {}, {});
    else
      return Failure("unrecognized descriptor: " + std::string(fields[0]));
    return s;
  }

  if (fields.size() != 5 && fields.size() != 6)
    return Failure("expected 5 or 6 fields, found " + std::to_string(fields.size()) + ": " + std::string(spec));
  static constexpr const Bounds* kOrder[] = {&kSecond, &kMinute, &kHour, &kDayOfMonth, &kMonth, &kDayOfWeek};
  Bits bits[6];
  for (size_t i = 0; i < 6; ++i) {
    // Fields start with the seconds, and a missing sixth one, the day of the week, reads as "*".
    // So "0 30 9 * *" means 09:30:00 each day.
    auto b = field(i < fields.size() ? fields[i] : std::string_view("*"), *kOrder[i]);
    if (!b) return Failure(b.error());
    bits[i] = *b;
  }
  s.fields_.second = bits[0].bits, s.fields_.minute = bits[1].bits, s.fields_.hour = bits[2].bits;
  s.fields_.day_of_month = bits[3].bits, s.fields_.any_day_of_month = bits[3].any;
  s.fields_.month = bits[4].bits;
  s.fields_.day_of_week = bits[5].bits, s.fields_.any_day_of_week = bits[5].any;
  return s;
}

std::optional<TimePoint> Schedule::Next(TimePoint after) const {
  // The fraction is dropped, so results fall on whole seconds. After 12:00:00.7, a delay of 5 s
  // gives 12:00:05, and the field search starts at 12:00:01, strictly later than `after`.
  const time_t base = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(after));
  if (every_) return std::chrono::system_clock::from_time_t(base) + delay_;

  // Field by field from the largest: when a field does not match, move it
  // on (clearing the smaller ones the first time) and start again when it
  // wraps into the next larger unit. Months and days move by the calendar;
  // hours, minutes and seconds by elapsed time, so a clock change never
  // sends the search back.
  time_t cur = base + 1;
  std::tm t = local(cur);
  // Ends the search for dates that never come, such as 31 February.
  const int year_limit = t.tm_year + 5;
  // Becomes true once the smaller fields are at their start. From then on they must not be cleared
  // again.
  bool moved = false;
  const Fields& f = fields_;
  // Midnight of the day `t` names, or the first hour of it that exists.
  auto start_of_day = [&](std::tm day) {
    const int mday = day.tm_mday;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    // If midnight does not exist, mktime may land on the evening before; the loop then steps by
    // the hour into the wanted day.
    cur = settle(day);
    while (day.tm_mday != mday) day = local(cur += 3600);  // midnight fell into a gap
    t = day;
  };
  // For the hour search 10:17:42 becomes 10:00:00, for the minute search 10:17:00. Without this,
  // hourly steps would reach 11:17:42 and miss the earlier part of that hour.
  auto truncate = [&](bool hour, bool minute) {
    if (hour) t.tm_min = 0;
    if (minute || hour) t.tm_sec = 0;
    cur = settle(t);
  };
// A wrapped unit changes a larger one, so the checks restart here. For "0 30 9 * *" after
// 09:30:00, the search starts at 09:30:01, the seconds wrap to 09:31:00, the minutes to 10:00 and
// the hours to midnight; then hours and minutes climb to 09:30:00 of the next day.
wrap:
  if (t.tm_year > year_limit) return std::nullopt;

  // tm_mon counts from 0, the mask from 1.
  while (!has(f.month, t.tm_mon + 1)) {
    moved = true;
    std::tm first = t;
    // The day is set to 1 before the month moves on; 31 January plus one month would otherwise
    // normalise into March.
    first.tm_mday = 1;
    first.tm_mon += 1;
    first.tm_isdst = -1;
    std::mktime(&first);  // normalises month and year
    start_of_day(first);
    if (t.tm_mon == 0) goto wrap;
  }
  while (!day_matches(f, t)) {
    moved = true;
    std::tm next = t;
    next.tm_mday += 1;
    next.tm_hour = 12;  // a time every day has, whatever the clock changes
    next.tm_isdst = -1;
    std::mktime(&next);
    start_of_day(next);
    // Day 1 means a new month, which has to pass the month check again.
    if (t.tm_mday == 1) goto wrap;
  }
  while (!has(f.hour, t.tm_hour)) {
    if (!moved) {
      moved = true;
      truncate(true, true);
    }
    // Steps are elapsed hours, so when the clock jumps from 2:00 to 3:00, hour 2 is never seen
    // that day and a schedule for it moves on to a later day.
    t = local(cur += 3600);
    if (t.tm_hour == 0) goto wrap;
  }
  while (!has(f.minute, t.tm_min)) {
    if (!moved) {
      moved = true;
      truncate(false, true);
    }
    t = local(cur += 60);
    if (t.tm_min == 0) goto wrap;
  }
  while (!has(f.second, t.tm_sec)) {
    // There is nothing smaller than a second to clear, so no truncation is needed.
    moved = true;
    t = local(cur += 1);
    if (t.tm_sec == 0) goto wrap;
  }
  return std::chrono::system_clock::from_time_t(cur);
}

}  // namespace platform::cron
