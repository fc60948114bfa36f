// The start banner's fixed shape: a leading line break, 15 line breaks in
// all, 1112 bytes, no line wider than 89 columns, plain ASCII.
#include "cmd/api/logo.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(LogoTest, HasTheFixedShape) {
  const std::string_view logo = cmd::api::LogoContent;
  EXPECT_EQ(logo.size(), 1112u);
  EXPECT_EQ(logo.front(), '\n');
  EXPECT_EQ(std::count(logo.begin(), logo.end(), '\n'), 15);
  std::size_t widest = 0, start = 0;
  while (start < logo.size()) {
    std::size_t end = logo.find('\n', start);
    if (end == std::string_view::npos) end = logo.size();
    widest = std::max(widest, end - start);
    start = end + 1;
  }
  EXPECT_EQ(widest, 89u);
  EXPECT_TRUE(std::all_of(logo.begin(), logo.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
}
