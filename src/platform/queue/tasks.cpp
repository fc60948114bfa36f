/*
 * Runs a consumer so that an exception it throws becomes an ordinary error, winds up finished
 * worker threads, and supplies the host name.
 */
#include "platform/queue/tasks.h"

#include <unistd.h>

namespace platform::queue {

Result<void> Deliver(const ConsumerFunc& consumer, const Message& message) {
  if (!consumer) return std::unexpected("no consumer");
  try {
    return consumer(message);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("consumer threw: ") + e.what());
  } catch (...) {
    return std::unexpected("consumer threw");
  }
}

void JoinTasks(std::vector<std::thread>& tasks) {
  for (auto& t : tasks) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
  tasks.clear();
}

std::string HostName() {
  char buf[256] = {};
  // The call is offered one byte less than the zero-filled buffer holds, so even a name cut short
  // still ends in a zero.
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "brandel";
  return buf;
}

}  // namespace platform::queue
