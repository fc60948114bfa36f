/*
 * Checks how cron expressions are parsed and which due times follow from them. Most tests go
 * through one helper that feeds each due time back in as the next starting point, so a sequence
 * also proves that a due time does not return itself. Refused expressions are matched by a
 * fragment of their error text. Local times depend on the process's time zone, which is fixed for
 * the whole binary and switched only for the test of clock changes.
 */
#include "platform/cron/schedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "local_time.h"

namespace {

using namespace std::chrono_literals;
using crontest::At;
using crontest::Text;
using platform::cron::Parse;

// The first `expected.size()` due times after `start`, each found from the
// one before.
void expect_runs(const char* spec, const char* start, const std::vector<std::string>& expected) {
  // Adds the expression to each failure below, since many calls share these same lines.
  SCOPED_TRACE(spec);
  auto s = Parse(spec);
  ASSERT_TRUE(s) << s.error().text;
  auto t = At(start);
  for (const auto& want : expected) {
    auto next = s->Next(t);
    ASSERT_TRUE(next) << "no run after " << Text(t);
    // Comparing as text makes a failure show readable local times with their zone instead of raw
    // time points.
    EXPECT_EQ(Text(next), Text(At(want)));
    t = *next;
  }
}

TEST(CronSchedule, DueTimes) {
  expect_runs("0 */10 * * * *", "2026-12-16 10:03:07",
              {"2026-12-16 10:10:00", "2026-12-16 10:20:00", "2026-12-16 10:30:00", "2026-12-16 10:40:00",
               "2026-12-16 10:50:00", "2026-12-16 11:00:00"});
  // The step beyond the range leaves minute 0 only: every full hour.
  expect_runs("0 */3600 * * * *", "2026-12-16 10:00:00",
              {"2026-12-16 11:00:00", "2026-12-16 12:00:00", "2026-12-16 13:00:00"});
  // Starting one second before midnight makes the carry run through minute, hour and day.
  expect_runs("0 */3600 * * * *", "2026-12-16 23:59:59", {"2026-12-17 00:00:00"});
  // A value with a step runs to the field's maximum.
  expect_runs("5/20 * * * * *", "2026-12-16 10:00:00",
              {"2026-12-16 10:00:05", "2026-12-16 10:00:25", "2026-12-16 10:00:45", "2026-12-16 10:01:05"});
  // The start is itself a due time, a Friday at 09:30:00, and is not returned: the search begins
  // after it and skips the weekend to Monday the 21st.
  expect_runs("0 30 9 * * mon-fri", "2026-12-18 09:30:00",
              {"2026-12-21 09:30:00", "2026-12-22 09:30:00", "2026-12-23 09:30:00", "2026-12-24 09:30:00",
               "2026-12-25 09:30:00", "2026-12-28 09:30:00"});
  expect_runs("0 30 9 * * MON-Fri", "2026-12-19 12:00:00", {"2026-12-21 09:30:00"});
  // Five fields: the day of week is left out, the first field is still seconds.
  expect_runs("*/2 * * * *", "2026-12-16 10:00:00",
              {"2026-12-16 10:00:02", "2026-12-16 10:00:04", "2026-12-16 10:00:06"});
  // Again five fields, so the last one is the month. Names and lists combine, and upper or lower
  // case makes no difference.
  expect_runs("0 0 12 1,15 jan,JUL", "2026-12-16 00:00:00",
              {"2027-01-01 12:00:00", "2027-01-15 12:00:00", "2027-07-01 12:00:00", "2027-07-15 12:00:00"});
  expect_runs("? ? ? ? ? ?", "2026-12-31 23:59:59", {"2027-01-01 00:00:00"});
  // Months without a 31st are skipped rather than moved to their last day: after January comes
  // March, then May.
  expect_runs("0 0 0 31 * *", "2027-01-31 00:00:00", {"2027-03-31 00:00:00", "2027-05-31 00:00:00"});
  // A date that exists only in leap years makes the search pass over the whole of 2027.
  expect_runs("0 0 0 29 2 *", "2026-12-16 00:00:00", {"2028-02-29 00:00:00"});
  // A list may mix ranges and single values: seconds 10, 11, 12 and 50.
  expect_runs("10-12,50 0 0 1 1 *", "2026-12-16 00:00:00",
              {"2027-01-01 00:00:10", "2027-01-01 00:00:11", "2027-01-01 00:00:12", "2027-01-01 00:00:50"});
}

TEST(CronSchedule, BothDayFieldsRestrictedMeansEither) {
  // The 13th is a Sunday here and joins the Fridays 4, 11, 18 and 25. If both fields had to match,
  // none of these December days would be due.
  expect_runs("0 0 0 13 * 5", "2026-12-01 00:00:00",
              {"2026-12-04 00:00:00", "2026-12-11 00:00:00", "2026-12-13 00:00:00", "2026-12-18 00:00:00",
               "2026-12-25 00:00:00", "2027-01-01 00:00:00"});
  // With one of them "*" or "?", the other alone decides.
  expect_runs("0 0 0 13 * *", "2026-12-01 00:00:00", {"2026-12-13 00:00:00", "2027-01-13 00:00:00"});
  expect_runs("0 0 0 * * fri", "2026-12-01 00:00:00", {"2026-12-04 00:00:00", "2026-12-11 00:00:00"});
  expect_runs("0 0 0 ? * fri", "2026-12-12 00:00:00", {"2026-12-18 00:00:00"});
  // "*/2" is a restriction, not "*".
  expect_runs("0 0 0 13 * */7", "2026-12-01 00:00:00", {"2026-12-06 00:00:00", "2026-12-13 00:00:00"});
}

TEST(CronSchedule, Descriptors) {
  expect_runs("@hourly", "2026-12-16 10:20:00", {"2026-12-16 11:00:00", "2026-12-16 12:00:00"});
  expect_runs("@daily", "2026-12-16 10:20:00", {"2026-12-17 00:00:00"});
  expect_runs("@midnight", "2026-12-16 10:20:00", {"2026-12-17 00:00:00"});
  // The week turns on Sunday, which is the 20th here.
  expect_runs("@weekly", "2026-12-16 10:20:00", {"2026-12-20 00:00:00", "2026-12-27 00:00:00"});
  expect_runs("@monthly", "2026-12-16 10:20:00", {"2027-01-01 00:00:00", "2027-02-01 00:00:00"});
  expect_runs("@yearly", "2026-12-16 10:20:00", {"2027-01-01 00:00:00", "2028-01-01 00:00:00"});
  expect_runs("@annually", "2026-12-16 10:20:00", {"2027-01-01 00:00:00"});
  expect_runs("@Hourly", "2026-12-16 10:20:00", {"2026-12-16 11:00:00"});
}

TEST(CronSchedule, EveryCountsFromTheWholeSecond) {
  auto s = Parse("@every 90s");
  ASSERT_TRUE(s);
  // The 700 ms are dropped before the interval is added: 10:00:00 plus 90 s gives 10:01:30, not
  // 10:01:30.7.
  const auto start = At("2026-12-16 10:00:00") + 700ms;
  EXPECT_EQ(Text(s->Next(start)), Text(At("2026-12-16 10:01:30")));
  expect_runs("@every 1m30s", "2026-12-16 10:00:00", {"2026-12-16 10:01:30", "2026-12-16 10:03:00"});
  // Under one second counts as one second; fractions of a second are dropped.
  for (const char* spec : {"@every 100ms", "@every 0s", "@every 1.9s", "@every -5s"}) {
    auto e = Parse(spec);
    ASSERT_TRUE(e) << spec;
    // All four intervals come out as one second, counted from 10:00:00, so the run is due only 300
    // ms after the start.
    EXPECT_EQ(Text(e->Next(start)), Text(At("2026-12-16 10:00:01"))) << spec;
  }
}

TEST(CronSchedule, NeverDue) {
  // The expression parses, as 30 and 2 are each within their field's range, but no year has that
  // date. Next must end its search and return nothing instead of looping on.
  auto s = Parse("0 0 0 30 2 *");
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->Next(At("2026-12-16 00:00:00")));
}

TEST(CronSchedule, RefusedExpressions) {
  // Each pair holds an expression and a fragment its error must contain. Seven zeros are refused
  // for their number before any value is judged, and 7 is not accepted as another name for Sunday.
  const std::pair<const char*, const char*> cases[] = {
      {"0 0 0 0 0 0 0", "expected 5 or 6 fields, found 7"},
      {"* * * *", "expected 5 or 6 fields, found 4"},
      {"", "empty"},
      {"   ", "empty"},
      {"60 * * * * *", "end of range (60) above maximum (59)"},
      {"* * * * 13 *", "end of range (13) above maximum (12)"},
      {"* * 24 * * *", "above maximum (23)"},
      {"* * * 0 * *", "beginning of range (0) below minimum (1)"},
      {"* * * * 0 *", "below minimum (1)"},
      {"* * * * * 7", "above maximum (6)"},
      {"5-1 * * * * *", "beyond end of range"},
      {"*/0 * * * * *", "step of range should be a positive number"},
      {"1-2-3 * * * * *", "more than one \"-\""},
      {"1/2/3 * * * * *", "more than one \"/\""},
      {"*-5 * * * * *", "cannot start a range"},
      {"x * * * * *", "not a number"},
      {"1,,2 * * * * *", "not a number"},
      {"-1 * * * * *", "not a number"},
      {"* * * * jan-foo *", "not a number"},
      {"* * * * * monday", "not a number"},
      {"* * * mon * *", "not a number"},
      {"@every", "takes one duration"},
      {"@every 5", "failed to parse duration"},
      {"@every 5s 6s", "takes one duration"},
      {"@sometimes", "unrecognized descriptor"},
      {"@hourly 5", "unrecognized descriptor"},
  };
  for (const auto& [spec, why] : cases) {
    auto s = Parse(spec);
    ASSERT_FALSE(s) << '"' << spec << '"';
    EXPECT_NE(s.error().text.find(why), std::string::npos) << '"' << spec << "\": " << s.error().text;
  }
}

TEST(CronSchedule, ClockChangesNeitherHangNorGoBack) {
  crontest::Zone zone("America/New_York");  // 2026-03-08 02:00 -> 03:00, 2026-11-01 02:00 -> 01:00
  // Every second across the gap: one second of elapsed time later.
  auto every = Parse("* * * * * *");
  ASSERT_TRUE(every);
  const auto before_gap = At("2026-03-08 01:59:59");
  // The clock jumps from 01:59:59 to 03:00:00, yet only one second passes, so the difference of
  // the time points must be one second and not an hour more.
  EXPECT_EQ(*every->Next(before_gap) - before_gap, 1s);
  // 02:30 does not exist on the day of the gap: the next day's comes.
  expect_runs("0 30 2 * * *", "2026-03-07 03:00:00", {"2026-03-09 02:30:00"});
  // A day starting after a change still starts at its first hour.
  expect_runs("0 0 3 * * *", "2026-03-07 04:00:00", {"2026-03-08 03:00:00", "2026-03-09 03:00:00"});
  // Where the clock is set back, due times keep moving forward.
  auto half_past_one = Parse("0 30 1 * * *");
  ASSERT_TRUE(half_past_one);
  auto t = At("2026-10-31 12:00:00");
  // 01:30 occurs twice on 1 November. The loop demands only that each result lies later than the
  // last, leaving open whether the repeated hour runs once or twice.
  for (int i = 0; i < 4; ++i) {
    auto next = half_past_one->Next(t);
    ASSERT_TRUE(next);
    EXPECT_GT(*next, t);
    t = *next;
  }
  // Even if 01:30 ran twice on the 1st, the third result would be the 2nd, so four results must
  // reach at least that day. Falling short would mean the search is stuck in the repeated hour.
  EXPECT_GE(t, At("2026-11-02 01:30:00"));
}

}  // namespace
