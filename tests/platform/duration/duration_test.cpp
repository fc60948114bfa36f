/*
 * Checks the conversion between nanosecond counts and duration text in both directions. Format
 * must give one exact spelling for a count, while Parse takes looser spellings and answers either
 * the count or an error whose text can be read.
 */
#include "platform/duration/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;
using platform::duration::Format;
using platform::duration::Parse;
using std::chrono::nanoseconds;

TEST(DurationFormat, ShortestFormWithUnits) {
  const std::pair<nanoseconds, const char*> cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1000ns, "1\u00b5s"},
      {12500ns, "12.5\u00b5s"},
      {1500us, "1.5ms"},
      {250ms, "250ms"},
      {1s, "1s"},
      {1500ms, "1.5s"},
      {60s, "1m0s"},
      {90s, "1m30s"},
      {3600s, "1h0m0s"},
      {2min + 3250ms, "2m3.25s"},
      {26h + 3min + 4s + 5ns, "26h3m4.000000005s"},
      {-1500ms, "-1.5s"},
      {-350us, "-350\u00b5s"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(Format(d), text) << d.count();
}

TEST(DurationFormat, ExtremesDoNotOverflow) {
  // The minimum's magnitude, 9223372036854775808, is one more than int64_t holds, so it cannot be
  // negated as a signed count. The two texts therefore differ in the last digit as well as the
  // sign.
  EXPECT_EQ(Format(nanoseconds(std::numeric_limits<int64_t>::max())), "2562047h47m16.854775807s");
  EXPECT_EQ(Format(nanoseconds(std::numeric_limits<int64_t>::min())), "-2562047h47m16.854775808s");
}

TEST(DurationParse, UnitsSignsAndFractions) {
  // Input need not be in Format's shortest form: 90s and 1m30s are equal, and u, U+00B5 and U+03BC
  // all mean micro. 1h1m1s1ms adds up to 3600000 + 60000 + 1000 + 1 = 3661001 ms.
  const std::pair<const char*, nanoseconds> cases[] = {
      {"0", 0ns},        {"90s", 90s},
      {"1m30s", 90s},    {"1.5h", 90min},
      {"250ms", 250ms},  {"12.5\u00b5s", 12500ns},
      {"3\u03bcs", 3us}, {"7us", 7us},
      {"5ns", 5ns},      {"-2s", -2s},
      {"+1m", 1min},     {".5s", 500ms},
      {"1.s", 1s},       {"1h1m1s1ms", 3661001ms},
      {"1000ms", 1s},
  };
  for (const auto& [text, d] : cases) {
    auto r = Parse(text);
    ASSERT_TRUE(r) << text << ": " << r.error().text;
    EXPECT_EQ(*r, d) << text;
  }
}

TEST(DurationParse, RefusesWhatIsNoDuration) {
  // A bare 0 parses, but other numbers need a unit. The 9223372036854775808ns row is one past the
  // largest count, and 3000000h is beyond the limit of about 2562047h.
  for (const char* text : {"", "-", "s", "5", "1.5", "5 s", "5sec", "1d", ".s", "1..5s", "9223372036854775808ns",
                           "3000000h", "--5s", "5s "}) {
    auto r = Parse(text);
    EXPECT_FALSE(r) << '"' << text << '"';
    if (!r) {
      EXPECT_NE(r.error().text.find("invalid duration"), std::string::npos);
    }
  }
}

}  // namespace
