/*
 * Reads browser and system facts out of a user-agent header by plain text search. Parse makes two
 * independent passes over the same text: a scan of an ordered token table for the browser, then a
 * look at the first bracketed comment for the system. Either pass may find nothing and leave its
 * fields empty without affecting the other. The parts are views into the caller's header, and only
 * the results stored in UserAgent are copies.
 */
#include "platform/useragent/useragent.h"

#include <vector>

namespace platform::useragent {

namespace {

// The parts of the first comment "( a; b; c )", trimmed.
std::vector<std::string_view> first_comment(std::string_view ua) {
  std::vector<std::string_view> parts;
  const size_t open = ua.find('(');
  // A missing '(' carries npos over into close, so the one test below covers either bracket being
  // absent.
  const size_t close = open == std::string_view::npos ? open : ua.find(')', open);
  if (close == std::string_view::npos) return parts;
  std::string_view inner = ua.substr(open + 1, close - open - 1);
  while (!inner.empty()) {
    const size_t semi = inner.find(';');
    std::string_view part = inner.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) parts.push_back(part);
    // The last part has no ';' after it; stopping here also keeps semi + 1 from wrapping round to
    // 0.
    if (semi == std::string_view::npos) break;
    inner.remove_prefix(semi + 1);
  }
  return parts;
}

// The version after `token` ("Chrome/" -> "120.0.1"), up to a blank or ';'.
std::string version_after(std::string_view ua, std::string_view token) {
  const size_t at = ua.find(token);
  if (at == std::string_view::npos) return {};
  std::string_view rest = ua.substr(at + token.size());
  // A ')' ends the version too: "rv:11.0) like Gecko" gives "11.0". With no such character, end is
  // npos and the rest of the header is taken.
  const size_t end = rest.find_first_of(" ;)");
  return std::string(rest.substr(0, end));
}

struct BrowserRule {
  std::string_view token;         // present in the header
  std::string_view name;          // reported name
  std::string_view version_from;  // token whose version is reported
};

// First match wins: the engines that also announce "Chrome" or "Safari" come first.
constexpr BrowserRule kBrowsers[] = {
    {"Edg/", "Edge", "Edg/"},
    {"Edge/", "Edge", "Edge/"},
    {"OPR/", "Opera", "OPR/"},
    {"Firefox/", "Firefox", "Firefox/"},
    {"Chromium/", "Chromium", "Chromium/"},
    {"Chrome/", "Chrome", "Chrome/"},
    {"CriOS/", "Chrome", "CriOS/"},
    {"Version/", "Safari", "Version/"},
    {"MSIE ", "Internet Explorer", "MSIE "},
    {"Trident/", "Internet Explorer", "rv:"},
    {"curl/", "curl", "curl/"},
    {"PostmanRuntime/", "PostmanRuntime", "PostmanRuntime/"},
};

std::string windows_name(std::string_view nt) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"Windows NT 10.0", "Windows 10"}, {"Windows NT 6.3", "Windows 8.1"},   {"Windows NT 6.2", "Windows 8"},
      {"Windows NT 6.1", "Windows 7"},   {"Windows NT 6.0", "Windows Vista"}, {"Windows NT 5.1", "Windows XP"},
  };
  // Only an exact match is translated; any other text is returned as it came.
  for (auto [from, to] : kNames)
    if (nt == from) return std::string(to);
  return std::string(nt);
}

void read_system(const std::vector<std::string_view>& parts, UserAgent& out) {
  if (parts.empty()) return;
  const std::string_view head = parts.front();
  // Gives the first part that starts with prefix, or an empty view, which leaves os empty below.
  auto find = [&](std::string_view prefix) -> std::string_view {
    for (auto p : parts)
      if (p.starts_with(prefix)) return p;
    return {};
  };
  if (head.starts_with("Windows")) {
    out.platform = "Windows";
    const auto nt = find("Windows NT");
    // For "(Windows; U; Windows NT 5.1)" the head alone has no version, so the later part is used
    // and gives "Windows XP".
    out.os = windows_name(nt.empty() ? head : nt);
  } else if (head == "Macintosh") {
    out.platform = "Macintosh";
    out.os = std::string(find("Intel Mac OS X").empty() ? find("PPC Mac OS X") : find("Intel Mac OS X"));
  } else if (head == "iPhone" || head == "iPad" || head == "iPod") {
    out.platform = std::string(head);
    out.os = std::string(find("CPU"));
  } else if (head == "X11" || head == "Linux") {
    out.platform = std::string(head);
    // Android headers such as "(Linux; Android 13; ...)" also name Linux, so the Android part is
    // preferred: os becomes "Android 13" while platform stays "Linux".
    const auto android = find("Android");
    const auto linux_part = find("Linux");
    out.os = std::string(!android.empty() ? android : linux_part);
  }
}

}  // namespace

UserAgent Parse(std::string_view ua) {
  UserAgent out;
  if (ua.empty() || ua.size() > kMaxLength) return out;
  for (const auto& rule : kBrowsers) {
    if (ua.find(rule.token) == std::string_view::npos) continue;
    // "Version/" alone does not prove Safari, so "Safari/" must be present too; otherwise the scan
    // goes on to the later rules.
    if (rule.name == "Safari" && ua.find("Safari/") == std::string_view::npos) continue;
    out.browser = std::string(rule.name);
    out.browser_version = version_after(ua, rule.version_from);
    break;
  }
  read_system(first_comment(ua), out);
  return out;
}

}  // namespace platform::useragent
