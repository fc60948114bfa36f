/*
 * Builds the text that the server prints at start. PrintBanner asks NetworkAddress for an address
 * to show, puts the logo, tips and links into one string and writes it in one go. NetworkAddress
 * walks the system's interfaces and lets ipv4_text decide which addresses count, an empty text
 * meaning that the search goes on.
 */
#include "cmd/api/banner.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>

#include "cmd/api/logo.h"
#include "cmd/root.h"
#include "platform/json/time.h"
#include "platform/log/log.h"

namespace cmd::api {

namespace {

// The text of an IPv4 address, or of an IPv4 address written in IPv6 form.
std::string ipv4_text(const sockaddr* sa) {
  char buf[INET_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) return {};
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    return buf;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      in_addr v4;
      // A mapped address, ::ffff:a.b.c.d, keeps its IPv4 part in the last four of 16 bytes,
      // already in network order, so it is copied unchanged.
      std::memcpy(&v4, in6->sin6_addr.s6_addr + 12, 4);
      if ((ntohl(v4.s_addr) >> 24) == 127) return {};
      inet_ntop(AF_INET, &v4, buf, sizeof buf);
      return buf;
    }
  }
  return {};
}

}  // namespace

std::string NetworkAddress() {
  ifaddrs* list = nullptr;
  struct if_nameindex* names = if_nameindex();
  if (getifaddrs(&list) != 0 || !names) {
    std::cout << "net.Interfaces failed, err: " << std::strerror(errno) << "\n";
    if (list) freeifaddrs(list);
    if (names) if_freenameindex(names);
    return {};
  }
  std::string found;
  // The name table ends with an entry of index 0 and a null name. This outer loop sets the
  // interface order; the inner one scans the whole address list for the current name.
  for (auto* n = names; n->if_index != 0 && n->if_name && found.empty(); ++n) {
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
      // An interface may be listed without an address, so the pointer is checked before ipv4_text
      // reads its family.
      if (!a->ifa_addr || !a->ifa_name || std::strcmp(a->ifa_name, n->if_name) != 0) continue;
      if (!(a->ifa_flags & IFF_UP)) continue;
      found = ipv4_text(a->ifa_addr);
    }
  }
  freeifaddrs(list);
  if_freenameindex(names);
  return found;
}

std::string LocalTimeText() { return platform::record::local_now_text(); }

void PrintBanner(long long port) {
  using platform::log::Green;
  using platform::log::Red;
  const std::string ip = NetworkAddress();
  // One write: the job lines that another thread logs meanwhile fall
  // before or after the banner, never inside one of its lines.
  std::ostringstream out;
  out << Red(LogoContent) << "\n"
      << ServerTipText() << Green("Server run at:") << "\n"
      << "-  Local:   http://localhost:" << port << "/ \r\n"
      << "-  Network: http://" << ip << ":" << port << "/ \r\n"
      << Green("Swagger run at:") << "\n"
      << "-  Local:   http://localhost:" << port << "/swagger/admin/index.html \r\n"
      << "-  Network: http://" << ip << ":" << port << "/swagger/admin/index.html \r\n"
      << LocalTimeText() << " Enter Control + C Shutdown Server \r\n";
  std::cout << out.str() << std::flush;
}

}  // namespace cmd::api
