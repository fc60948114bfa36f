// Waiting for something a test cannot be told about directly (a row that
// another process writes, a thread that reaches a state): the predicate is
// polled until it holds or the time runs out, so a test takes as long as
// the event does and no longer, and a loaded machine only slows it down.
#pragma once

#include <chrono>
#include <ctime>
#include <thread>

namespace testsupport {

// True as soon as `holds()` is; false when it still is not after `timeout`.
template <class Predicate>
bool WaitUntil(Predicate&& holds, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return holds();
    std::this_thread::sleep_for(every);  // the polling period
  }
  return true;
}

// Returns at once unless the local day ends within `span`; then waits until
// the next day has begun. A test that compares the day it reads with the
// day that the code under test reads calls it first, so that both read the
// same day as long as the test takes no longer than `span`.
inline void OutsideTheDayChange(std::chrono::seconds span = std::chrono::minutes(2)) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const long left = 24 * 3600L - (tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec);
  if (left <= span.count()) std::this_thread::sleep_for(std::chrono::seconds(left + 1));  // into the next day
}

}  // namespace testsupport
