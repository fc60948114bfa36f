#include "platform/version/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform::version {
namespace {

struct Case {
  const char* a;
  const char* b;
  int expected;  // sign of Compare(a, b)
};

int sign(int v) { return (v > 0) - (v < 0); }

TEST(Version, OrderOfPairs) {
  const Case cases[] = {
      {"1.2", "1.10", -1},  // parts compare as numbers, not as texts
      {"1.9", "1.10", -1},
      {"1.10", "1.2", 1},
      {"1.0", "1.0.0", -1},  // a prefix comes first
      {"1.0.0", "1.0", 1},
      {"1.2", "1.2", 0},
      {"v1.2", "1.2", 0},  // "v" and "V" are dropped
      {"V1.2", "v1.2", 0},
      {"1-2", "1.2", 0},  // "-" reads as "."
      {"1.a", "1.0", 0},  // a part that is no number counts as 0
      {"1.a", "1.1", -1},
      {"1..2", "1.0.2", 0},  // so does an empty one
      {"", "0", 0},
      {"2", "10", -1},
      {"01.2", "1.2", 0},                       // leading zeros are the same number
      {"1.99999999999999999999999", "1.0", 0},  // a part too large to read is no number
      {"1.2x", "1.0", 0},                       // nor is a part with a tail
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(Compare(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(Compare(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(Version, SortsGuideSteps) {
  std::vector<std::string> steps{"1.10", "1.2", "1.9", "2", "1.0.1"};
  std::sort(steps.begin(), steps.end(), [](const std::string& a, const std::string& b) { return Less(a, b); });
  EXPECT_EQ(steps, (std::vector<std::string>{"1.0.1", "1.2", "1.9", "1.10", "2"}));
}

}  // namespace
}  // namespace platform::version
