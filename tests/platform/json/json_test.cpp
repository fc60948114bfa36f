/*
 * Checks the text platform::json::serialize produces, mostly by building a Boost.JSON value and
 * comparing the written string exactly. Doubles get three checks: their short form, an exact read
 * back, and null where JSON has no notation. Other kinds are held to Boost's own serializer, so
 * doubles are the intended difference on well-formed text. The UTF-8 table then feeds broken byte
 * sequences through values, keys and the indented form, with Boost's parser as the judge.
 */
#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

struct Written {
  double value;
  const char* text;
};

TEST(Serialize, DoublesReadAsPeopleWriteThem) {
  const Written cases[] = {
      {0.25, "0.25"}, {7.5, "7.5"},   {30.0, "30"},    {100.0, "100"},     {12.34, "12.34"},
      {0.0, "0"},     {-1.5, "-1.5"}, {1e21, "1e+21"}, {5e-324, "5e-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::json::serialize(boost::json::value(c.value)), c.text) << c.text;
}

TEST(Serialize, DoublesReadBackToTheSameValue) {
  // 0.1 + 0.2 needs all 17 significant digits (0.30000000000000004), so a writer that rounds to
  // fewer would fail the exact comparison below.
  for (double d : {1e21, 5e-324, 0.1 + 0.2, 1.0 / 3, -2.5e-7, 123456789.125, 1e20}) {
    const auto text = platform::json::serialize(boost::json::value(d));
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, d) << text;
  }
}

TEST(Serialize, NonFiniteDoublesBecomeNull) {
  EXPECT_EQ(platform::json::serialize(boost::json::value(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(platform::json::serialize(boost::json::value(std::nan(""))), "null");
}

TEST(Serialize, MatchesBoostForEverythingButDoubles) {
  // Holds no double, so both writers must agree byte for byte. 18446744073709551615 is the largest
  // uint64 and stays an integer when parsed.
  auto v = boost::json::parse(R"({"a":[1,-2,18446744073709551615,true,null,"x\"\\\n\t\u0001é"],"b":{},"c":[]})");
  EXPECT_EQ(platform::json::serialize(v), boost::json::serialize(v));
  boost::json::object nested{{"rate", 0.5}, {"list", boost::json::array{1.0, 2.25}}};
  EXPECT_EQ(platform::json::serialize(nested), R"({"rate":0.5,"list":[1,2.25]})");
}

// Whatever bytes a text holds, the JSON written is valid UTF-8: each byte
// outside a valid sequence becomes U+FFFD, valid sequences stay as they are.
TEST(Serialize, TextsOutsideUtf8BecomeReplacementCharacters) {
  struct Case {
    const char *name, *in, *out;
  } cases[] = {
      {"valid 1-4 byte sequences stay", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"lone continuation bytes",
       "a\x80\xbf"
       "b",
       R"(a\ufffd\ufffdb)"},
      {"a two-byte start at the end", "a\xc3", R"(a\ufffd)"},
      {"a three-byte sequence cut short",
       "\xe2\x82"
       "b",
       R"(\ufffd\ufffdb)"},
      {"a four-byte sequence cut short", "\xf0\x9f\x98", R"(\ufffd\ufffd\ufffd)"},
      {"a start byte followed by ASCII", "\xc3(", R"(\ufffd()"},
      {"overlong slash in two bytes", "\xc0\xaf", R"(\ufffd\ufffd)"},
      {"overlong NUL in two bytes", "\xc1\x80", R"(\ufffd\ufffd)"},
      {"overlong in three bytes", "\xe0\x80\xaf", R"(\ufffd\ufffd\ufffd)"},
      {"overlong in four bytes", "\xf0\x80\x80\xaf", R"(\ufffd\ufffd\ufffd\ufffd)"},
      {"a high surrogate in UTF-8", "\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},
      {"a low surrogate in UTF-8", "\xed\xbf\xbf", R"(\ufffd\ufffd\ufffd)"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
      {"a five-byte form", "\xf8\x88\x80\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd\ufffd)"},
      {"FF FE", "\xff\xfe.txt", R"(\ufffd\ufffd.txt)"},
      {"the last code points stay", "\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    const std::string written = platform::json::serialize(boost::json::value(c.in));
    EXPECT_EQ(written, std::string("\"") + c.out + "\"") << c.name;
    // Boost.JSON's parser refuses invalid UTF-8: what was written reads back.
    boost::system::error_code ec;
    (void)boost::json::parse(written, ec);
    EXPECT_FALSE(ec) << c.name;
    // The same in a key and in the indented form.
    boost::json::object keyed{{c.in, 1}};
    // The comma operator parses first and then tests ec, so only the error code counts and the
    // parsed value is dropped.
    EXPECT_FALSE((boost::json::parse(platform::json::serialize(keyed), ec), ec)) << c.name;
    EXPECT_FALSE((boost::json::parse(platform::json::pretty(keyed, 2), ec), ec)) << c.name;
  }
}

}  // namespace
