#include <arpa/inet.h>

#include "common/middleware/middleware.h"

namespace common::middleware {

namespace {

enum class Family { kNone, kV4, kV6 };

// IPv4-mapped IPv6 addresses count as IPv4, as the router reads them.
Family family_of(std::string_view text) {
  if (text.empty() || text.size() > 64) return Family::kNone;
  std::string s(text);
  unsigned char buf[16];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return Family::kV4;
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::equal(kMapped, kMapped + 12, buf) ? Family::kV4 : Family::kV6;
  }
  return Family::kNone;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Walks the comma-separated entries from the right: every IPv4 address is a
// trusted proxy, so the first IPv6 entry, or else the leftmost one, is the
// client. An entry that is not an address makes the header unusable.
bool from_forwarding_header(std::string_view header, std::string& out) {
  if (header.empty()) return false;
  std::vector<std::string_view> items;
  while (true) {
    std::size_t comma = header.find(',');
    items.push_back(header.substr(0, comma));
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  for (std::size_t i = items.size(); i-- > 0;) {
    std::string_view ip = trim(items[i]);
    Family f = family_of(ip);
    if (f == Family::kNone) return false;
    if (i == 0 || f == Family::kV6) {
      out = std::string(ip);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string RouterClientIP(const Context& c) {
  const std::string& peer = c.RemoteAddr();
  Family peer_family = family_of(peer);
  if (peer_family == Family::kNone) return "";
  if (peer_family == Family::kV4) {
    std::string ip;
    for (std::string_view header : {"X-Forwarded-For", "X-Real-IP"})
      if (from_forwarding_header(c.GetHeader(header), ip)) return ip;
  }
  return peer;
}

std::string GetClientIP(const Context& c) {
  std::string ip = RouterClientIP(c);
  if (ip != "127.0.0.1") return ip;
  std::string_view forwarded = c.GetHeader("X-Forwarded-For");
  if (forwarded.empty() || forwarded.find("127.0.0.1") != std::string_view::npos) forwarded = c.GetHeader("X-real-ip");
  if (c.RemoteAddr() != "127.0.0.1") return c.RemoteAddr();
  forwarded = trim(forwarded);
  if (forwarded.empty()) return "127.0.0.1";
  // A header text that is not one address is not believed.
  return family_of(forwarded) != Family::kNone ? std::string(forwarded) : c.RemoteAddr();
}

}  // namespace common::middleware
