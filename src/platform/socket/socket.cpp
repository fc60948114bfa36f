#include "platform/socket/socket.h"

#include <sys/socket.h>

#include <cerrno>

namespace platform::socket {

bool IdleAndOpen(int fd) {
  if (fd < 0) return false;
  char byte;
  for (;;) {
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // 0: the peer's end of file; a byte: something nobody waits for.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace platform::socket
