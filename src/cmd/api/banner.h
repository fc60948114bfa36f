// What `server` prints when it starts: the banner and the addresses.
#pragma once

#include <string>

namespace cmd::api {

// The first IPv4 address of the first interface that is up and has a
// non-loopback address, in the system's interface order; empty when none.
std::string NetworkAddress();

// Local time as "2006-01-02 15:04:05".
std::string LocalTimeText();

// Logo, welcome, "Server run at:" and "Swagger run at:" with their
// addresses, and the Control + C line, on standard output.
void PrintBanner(long long port);

}  // namespace cmd::api
