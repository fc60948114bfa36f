// A small user-agent reader for the login log: the browser with its version,
// the operating system and the platform, from a table of the common forms.
// An unknown, empty or over-long header gives empty fields, never a failure.
#pragma once

#include <string>
#include <string_view>

namespace platform::useragent {

struct UserAgent {
  std::string browser;          // "Chrome"
  std::string browser_version;  // "120.0.6099.109"
  std::string os;               // "Windows 10", "Intel Mac OS X 10_15_7", "Linux x86_64"
  std::string platform;         // "Windows", "Macintosh", "X11", "Linux", "iPhone"
};

// Headers longer than this are not read.
inline constexpr std::size_t kMaxLength = 1024;

UserAgent Parse(std::string_view header);

}  // namespace platform::useragent
