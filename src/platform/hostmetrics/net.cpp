/*
 * Interface byte counters are parsed from /proc/net/dev, and the host's address is found by
 * walking the list from getifaddrs.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/hostmetrics/hostmetrics.h"
#include "platform/hostmetrics/text.h"

namespace platform::hostmetrics {

std::vector<NetCounters> ParseNetDev(std::string_view body) {
  std::vector<NetCounters> out;
  int line_no = 0;
  text::for_each_line(body, [&](std::string_view line) {
    if (++line_no <= 2) return;  // the two header lines
    // Splitting at the colon before the columns matters because a counter may follow it without a
    // blank, as in "eth0:123".
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto name = text::trim(line.substr(0, colon));
    const auto columns = text::words(line.substr(colon + 1));
    // Receive: bytes packets errs drop fifo frame compressed multicast; then transmit: bytes ...
    if (name.empty() || columns.size() < 16) return;
    bool recv_ok = false, sent_ok = false;
    // Eight receive columns come first, so index 8 is the transmitted bytes; the flags tell a real
    // 0 from text that is no number.
    NetCounters c{std::string(name), text::number<uint64_t>(columns[0], &recv_ok),
                  text::number<uint64_t>(columns[8], &sent_ok)};
    if (recv_ok && sent_ok) out.push_back(std::move(c));
  });
  return out;
}

std::optional<std::vector<NetCounters>> ReadNetDev() {
  auto body = ReadFile("/proc/net/dev");
  if (!body) return std::nullopt;
  return ParseNetDev(*body);
}

std::string FirstIPv4() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
    // An interface may have no address at all, so the null test must come before the family is
    // read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    if ((ntohl(a.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &a, text, sizeof text)) found = text;
  }
  // The loop leaves only by its condition, so the list is freed whether or not an address was
  // found.
  freeifaddrs(list);
  return found;
}

}  // namespace platform::hostmetrics
