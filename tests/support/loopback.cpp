#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

namespace testsupport {

namespace {

// The lowest port handed out: the local services (scripts/services) listen
// below it.
constexpr int kLowest = 20000;

// One past the highest port handed out: the first ephemeral port.
int first_ephemeral() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 32768;
  range >> low;
  return low;
}

// A record lock on byte `port` of one file shared by every test process marks
// the port as taken; the system drops the locks of a process when it ends,
// however it ends, and a forked child does not inherit them.
class Reservations {
 public:
  Reservations() : end_(first_ephemeral()) {
    if (end_ - kLowest < 1000) throw std::runtime_error("too few ports below the ephemeral range for the tests");
    const char* path = "/tmp/brandel-test-ports.lock";
    fd_ = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::runtime_error(std::string("cannot open ") + path);
    ::fchmod(fd_, 0666);  // shared with test processes of other users
  }

  // Calls `use(port)` on ports this process has locked, beginning at a random
  // one, until it returns true; the port stays locked.
  template <class Use>
  int Take(Use use) {
    std::lock_guard guard(lock_);
    const int count = end_ - kLowest;
    const int first = std::uniform_int_distribution<int>(0, count - 1)(random_);
    for (int i = 0; i < count; ++i) {
      const int port = kLowest + (first + i) % count;
      if (held_.contains(port) || !Lock(port, F_WRLCK)) continue;
      if (use(port)) {
        held_.insert(port);
        return port;
      }
      Lock(port, F_UNLCK);
    }
    throw std::runtime_error("no free port below the ephemeral range");
  }

 private:
  bool Lock(int port, short type) const {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = port;
    l.l_len = 1;
    return ::fcntl(fd_, F_SETLK, &l) == 0;
  }

  const int end_;
  int fd_ = -1;  // never closed: closing any descriptor of the file drops the locks
  std::mutex lock_;
  std::set<int> held_;  // record locks do not keep a port from this process itself
  std::mt19937 random_{std::random_device{}()};
};

Reservations& reservations() {
  static Reservations* r = new Reservations;  // outlives every test's servers
  return *r;
}

// A socket bound to `port` of 127.0.0.1, or -1 when another program has it.
// Without SO_REUSEADDR, so that a port whose earlier connections are still in
// TIME-WAIT is passed over: not every server a test starts on it sets that.
int bound(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int ReservePort() {
  return reservations().Take([](int port) {
    const int fd = bound(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  });
}

Listener ListenOnLoopback(int backlog) {
  Listener l;
  l.port = reservations().Take([&](int port) {
    l.fd = bound(port);
    if (l.fd < 0) return false;
    if (::listen(l.fd, backlog) == 0) return true;
    ::close(l.fd);
    return false;
  });
  return l;
}

}  // namespace testsupport
