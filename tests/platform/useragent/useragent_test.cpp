/*
 * Runs sample User-Agent headers through platform::useragent::Parse and compares the browser,
 * version, OS and platform it returns with the expected texts. A header with nothing recognisable
 * in it must give empty strings, and so must one that is far too long.
 */
#include "platform/useragent/useragent.h"

#include <gtest/gtest.h>

namespace {

struct UserAgentCase {
  const char* header;
  const char *browser, *version, *os, *platform;
};

TEST(UserAgent, CommonFormsAreRead) {
  // The second row names both Chrome and Edg. The later token has to win, giving Edge with
  // 120.0.2210.91 and not Chrome with 120.0.0.0. In the Safari row the version comes from
  // Version/17.1, not from Safari/605.1.15.
  const UserAgentCase cases[] = {
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.109 "
       "Safari/537.36",
       "Chrome", "120.0.6099.109", "Windows 10", "Windows"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
       "Safari/537.36 Edg/120.0.2210.91",
       "Edge", "120.0.2210.91", "Windows 10", "Windows"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 "
       "Safari/605.1.15",
       "Safari", "17.1", "Intel Mac OS X 10_15_7", "Macintosh"},
      {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox", "121.0", "Linux x86_64",
       "X11"},
      {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile "
       "Safari/537.36",
       "Chrome", "120.0.0.0", "Android 10", "Linux"},
      {"curl/7.88.1", "curl", "7.88.1", "", ""},
      {"", "", "", "", ""},
      {"something unknown (;;;", "", "", "", ""},
  };
  for (const auto& c : cases) {
    const auto ua = platform::useragent::Parse(c.header);
    EXPECT_EQ(ua.browser, c.browser) << c.header;
    EXPECT_EQ(ua.browser_version, c.version) << c.header;
    EXPECT_EQ(ua.os, c.os) << c.header;
    EXPECT_EQ(ua.platform, c.platform) << c.header;
  }
}

TEST(UserAgent, OverLongHeaderGivesEmptyFields) {
  // The front part alone names a browser and an OS, so it is the 4000 characters after it that
  // must empty the fields.
  const std::string huge = "Mozilla/5.0 (Windows NT 10.0) Chrome/1.0 " + std::string(4000, 'x');
  const auto ua = platform::useragent::Parse(huge);
  EXPECT_EQ(ua.browser, "");
  EXPECT_EQ(ua.os, "");
}

}  // namespace
