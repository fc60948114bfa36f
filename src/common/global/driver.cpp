/*
 * Keeps one process-wide string behind a mutex: the first non-empty name given stays, and readers
 * get a copy made under the lock.
 */
#include "common/global/driver.h"

#include <mutex>

namespace common::global {

namespace {
struct State {
  std::mutex mu;
  std::string driver;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

std::string Driver() {
  std::lock_guard lock(state().mu);
  return state().driver;
}

void SetDriverIfEmpty(std::string_view driver) {
  std::lock_guard lock(state().mu);
  if (state().driver.empty()) state().driver = std::string(driver);
}

}  // namespace common::global
