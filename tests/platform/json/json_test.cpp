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
  auto v = boost::json::parse(R"({"a":[1,-2,18446744073709551615,true,null,"x\"\\\n\t\u0001é"],"b":{},"c":[]})");
  EXPECT_EQ(platform::json::serialize(v), boost::json::serialize(v));
  boost::json::object nested{{"rate", 0.5}, {"list", boost::json::array{1.0, 2.25}}};
  EXPECT_EQ(platform::json::serialize(nested), R"({"rate":0.5,"list":[1,2.25]})");
}

}  // namespace
