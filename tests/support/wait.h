// Waiting for something a test cannot be told about directly (a row that
// another process writes, a thread that reaches a state): the predicate is
// polled until it holds or the time runs out, so a test takes as long as
// the event does and no longer, and a loaded machine only slows it down.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// True as soon as `holds()` is; false when it still is not after `timeout`.
template <class Predicate>
bool WaitUntil(Predicate&& holds, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return holds();
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace testsupport
