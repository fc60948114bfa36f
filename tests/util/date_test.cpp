// The date helpers in the zone that TZ names (the tests run once with
// TZ=UTC and once with TZ=Asia/Shanghai).
#include "util/date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "util/clock.h"

namespace {

using util::Time;

// The offset of the zone the test runs in, in seconds east of UTC.
long ZoneOffset() {
  // Reads the offset at the epoch, not today's. The tests apply it to dates in 2024 and 2025,
  // which works because UTC and Asia/Shanghai have the same offset then as in January 1970.
  std::time_t now = 0;
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_gmtoff;
}

// With TZ unset or naming another zone this is false, and the tests then expect the UTC results.
bool InShanghai() {
  const char* tz = std::getenv("TZ");
  return tz && std::string(tz) == "Asia/Shanghai";
}

std::string LocalText(const Time& t) { return t.to_sql(); }

// The fraction is added on top of the whole seconds: At(midnight + 86399, 500000) is 23:59:59.5 of
// that day.
Time At(int64_t unix_seconds, int64_t micros = 0) {
  return Time(Time::time_point(std::chrono::microseconds(unix_seconds * 1000000 + micros)));
}

TEST(DateHelpers, RunInTheZoneTheTestNames) {
  const char* tz = std::getenv("TZ");
  ASSERT_TRUE(tz) << "run through ctest, which sets TZ";
  // An unknown zone name makes the C library fall back to UTC, so the offset would be 0 instead of
  // 28800 and the Shanghai expectations elsewhere would fail for no clear reason.
  EXPECT_EQ(ZoneOffset(), InShanghai() ? 8 * 3600 : 0) << "zone data for " << tz << " is missing";
}

TEST(DateHelpers, GetStrDate) {
  // Zero stands for no date and gives the empty text, not 1970-01-01.
  EXPECT_EQ(util::GetStrDate(0), "");
  // 86399 is 23:59:59 UTC on 1 January, which is already 07:59:59 on the 2nd in Shanghai.
  EXPECT_EQ(util::GetStrDate(86399), InShanghai() ? "1970-01-02" : "1970-01-01");
  EXPECT_EQ(util::GetStrDate(1709942400 - static_cast<uint32_t>(ZoneOffset())), "2024-03-09");  // local midnight
  // The largest 32-bit value must be read as unsigned; as a signed -1 it would land at the end of
  // 1969 in UTC.
  EXPECT_EQ(util::GetStrDate(4294967295u), "2106-02-07");
}

TEST(DateHelpers, GetDayTextMovesByCalendarDays) {
  // 2024-03-09 12:00 local: month, leap-day and year boundaries both ways.
  const int64_t noon = 1709985600 - ZoneOffset();
  struct Case {
    int days;
    const char* text;
  } cases[] = {{0, "2024-03-09"},   {-1, "2024-03-08"}, {-7, "2024-03-02"}, {-9, "2024-02-29"},
               {-69, "2023-12-31"}, {23, "2024-04-01"}, {366, "2025-03-10"}};
  for (const auto& c : cases) EXPECT_EQ(util::GetDayText(noon, c.days), c.text) << c.days;
  // The last second of a local day still belongs to it.
  EXPECT_EQ(util::GetDayText(1709942400 - ZoneOffset() - 1, 1), "2024-03-09");
}

TEST(DateHelpers, GetDateFromStrReadsOnlyExactDayTexts) {
  struct Case {
    std::string text;
    bool ok;
    std::string reason;  // part of the error text
  };
  // Two kinds of refusal: a text of the wrong shape is told the expected format, while a
  // well-shaped one with an impossible month or day is told which part is out of range.
  // "+024-02-09" has the right length and dashes but a sign where a digit belongs.
  const Case cases[] = {
      {"2024-02-29", true, ""},
      {"2024-03-09", true, ""},
      {"0001-01-01", true, ""},
      {"9999-12-31", true, ""},
      {"2023-02-29", false, "day out of range"},
      {"2024-04-31", false, "day out of range"},
      {"2024-00-10", false, "month out of range"},
      {"2024-13-10", false, "month out of range"},
      {"2024-01-00", false, "day out of range"},
      {"2024-2-9", false, "YYYY-MM-DD"},
      {"2024-02-09 ", false, "YYYY-MM-DD"},
      {" 2024-02-09", false, "YYYY-MM-DD"},
      {"", false, "YYYY-MM-DD"},
      {"2024/02/09", false, "YYYY-MM-DD"},
      {"+024-02-09", false, "YYYY-MM-DD"},
      {"2024-02-09T00:00:00", false, "YYYY-MM-DD"},
      {"20240209", false, "YYYY-MM-DD"},
  };
  for (const auto& c : cases) {
    auto t = util::GetDateFromStr(c.text);
    if (c.ok) {
      ASSERT_TRUE(t) << c.text << ": " << t.error().text;
      EXPECT_EQ(LocalText(*t), c.text + " 00:00:00");
      continue;
    }
    ASSERT_FALSE(t) << c.text;
    // The message must repeat the refused text in quotes; for the empty input that means a bare
    // pair of quotes.
    EXPECT_NE(t.error().text.find("\"" + c.text + "\""), std::string::npos) << t.error().text;
    EXPECT_NE(t.error().text.find(c.reason), std::string::npos) << t.error().text;
  }
}

TEST(DateHelpers, GetDateFromStrGivesLocalMidnight) {
  auto t = util::GetDateFromStr("2024-02-29");
  ASSERT_TRUE(t);
  // In Shanghai the expected value is 1709164800 - 28800 = 1709136000, which is 16:00 UTC on 28
  // February.
  EXPECT_EQ(t->unix_seconds(), 1709164800 - ZoneOffset());
}

TEST(DateHelpers, ParseErrorsQuoteOutsideTextSafely) {
  const std::string long_text(200, '7');
  auto t = util::GetDateFromStr(long_text);
  ASSERT_FALSE(t);
  // The input alone has 200 characters, so the message can only stay under 120 by shortening what
  // it quotes.
  EXPECT_LT(t.error().text.size(), 120u);
  auto ctl = util::GetDateFromStr("2024-01-0\n\"x");
  ASSERT_FALSE(ctl);
  EXPECT_EQ(ctl.error().text.find('\n'), std::string::npos) << ctl.error().text;
  // The newline must appear as the four characters \x0a and the quote with a backslash before it,
  // so the message stays on one line and its quoted part has a clear end.
  EXPECT_NE(ctl.error().text.find("\\x0a\\\"x"), std::string::npos) << ctl.error().text;
}

TEST(DateHelpers, GetDateEndIsTheLastWholeSecondOfTheDay) {
  const int64_t midnight = 1709942400 - ZoneOffset();  // 2024-03-09 00:00:00 local
  const Time cases[] = {At(midnight), At(midnight + 12 * 3600 + 34), At(midnight + 86399), At(midnight + 86399, 500000),
                        At(midnight, 1)};
  for (const auto& t : cases) {
    const Time end = util::GetDateEnd(t);
    EXPECT_EQ(LocalText(end), "2024-03-09 23:59:59") << t.to_rfc3339();
    EXPECT_EQ(end.point().time_since_epoch().count() % 1000000, 0) << "no fraction";
  }
  // The last microsecond of 8 March must stay on that day; rounding the fraction up would give the
  // end of the 9th.
  EXPECT_EQ(LocalText(util::GetDateEnd(At(midnight - 1, 999999))), "2024-03-08 23:59:59");
}

std::string LocalToday(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Room for "YYYY-MM-DD" and its terminator; a format with a result of 16 or more characters
  // would not fit, and the buffer's contents would then be undefined.
  char buf[16];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

TEST(DateHelpers, TodayInTheLocalZone) {
  // Around midnight the helpers and the check may see different days: a
  // round counts only when the day was the same before and after it.
  for (int round = 0; round < 3; ++round) {
    const std::string before = LocalToday("%Y-%m-%d");
    const std::string compact = util::GetCurDateString();
    const Time today = util::GetCurDate();
    // A day change during the round makes its readings incomparable, so they are dropped and read
    // again.
    if (LocalToday("%Y-%m-%d") != before) continue;
    EXPECT_EQ(compact, before.substr(0, 4) + before.substr(5, 2) + before.substr(8, 2));
    EXPECT_EQ(LocalText(today), before + " 00:00:00");
    EXPECT_EQ(util::GetStrDate(static_cast<uint32_t>(today.unix_seconds())), before);
    return;
  }
  FAIL() << "the day kept changing";
}

TEST(DateHelpers, TodayFollowsAFixedClock) {
  // 2025-03-09 23:59:59 UTC: the 9th in UTC, the 10th in Shanghai.
  const auto at = std::chrono::system_clock::from_time_t(1741564799);
  {
    // The helpers must take the time from util::clock for this to reach them; the fixed time lasts
    // until the block closes.
    util::clock::Fixed fixed(at);
    EXPECT_EQ(util::clock::NowSeconds(), 1741564799);
    EXPECT_EQ(util::GetCurDateString(), InShanghai() ? "20250310" : "20250309");
    EXPECT_EQ(LocalText(util::GetCurDate()), InShanghai() ? "2025-03-10 00:00:00" : "2025-03-09 00:00:00");
  }
  // The real clock is back, and it is past the fixed moment.
  EXPECT_GT(util::clock::NowSeconds(), 1741564799);
}

TEST(DateHelpers, Str2UInt32) {
  struct Case {
    std::string text;
    uint32_t want;
  };
  // The expected values are those of a signed 64-bit number cut to its low 32 bits: 4294967297 is
  // 2^32 + 1 and gives 1, and -1 gives 4294967295. Text other than decimal digits after at most
  // one sign gives 0, as does a number beyond 64 bits, so a result of 0 does not tell a failure
  // from a real zero.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+1", 1},
      {"-1", 4294967295u},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"4294967297", 1},
      {"-4294967296", 0},
      {"9223372036854775807", 4294967295u},
      {"-9223372036854775808", 0},
      {"9223372036854775808", 0},  // outside 64 bits
      {"007", 7},
      {" 5", 0},
      {"5 ", 0},
      {"5a", 0},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {"++1", 0},
      {"0x10", 0},
      {"1e3", 0},
      {"1_000", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(util::Str2UInt32(c.text), c.want) << "\"" << c.text << "\"";
}

}  // namespace
