// Listening sockets for the tests' own stand-ins of servers.
#pragma once

namespace testsupport {

struct Listener {
  int fd = -1;   // listening; the caller closes it
  int port = 0;  // chosen by the system
};

// A socket listening on a free port of 127.0.0.1.
Listener ListenOnLoopback(int backlog = 64);

}  // namespace testsupport
