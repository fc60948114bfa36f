// Ports and listening sockets for the tests' own servers and stand-ins.
//
// Their ports come from below the system's range of ephemeral ports, so an
// outgoing connection of any program is never handed one of them (nor one of
// the local services' ports, which lie further below), and a port reserved by
// one test process is skipped by every other test process until it ends, so
// tests running in parallel never collide, even on a server that stops and
// starts again on its port.
#pragma once

namespace testsupport {

struct Listener {
  int fd = -1;   // listening; the caller closes it
  int port = 0;  // a reserved port (ReservePort)
};

// A port of 127.0.0.1 on which nothing listens, kept for this process until
// it ends: for a server the test starts (or restarts) on it, or for an address
// that refuses connections.
int ReservePort();

// A socket listening on a port of 127.0.0.1 reserved as by ReservePort, so
// that the port refuses connections once the socket is closed.
Listener ListenOnLoopback(int backlog = 64);

}  // namespace testsupport
