// What a pooled client can tell of its connection's socket without using it.
#pragma once

namespace platform::socket {

// Whether an idle connection's socket is still fit to lend: false once the
// peer has closed it (a restart, its idle timeout, a kill) or has sent what
// nobody asked for (a late reply, a notice that it ends the connection).
// Looks without waiting or taking anything.
bool IdleAndOpen(int fd);

}  // namespace platform::socket
