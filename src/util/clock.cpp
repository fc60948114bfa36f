#include "util/clock.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace util::clock {

namespace {
// Nanoseconds since the epoch of the fixed instant; the lowest value means
// "not fixed" (no clock of interest lies there). A seam for tests and
// benchmarks: only Set, which they alone call, writes it, so in a serving
// process it stays unset and Now is the system's time.
constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
std::atomic<int64_t> fixed{kUnset};
}  // namespace

TimePoint Now() {
  const int64_t at = fixed.load(std::memory_order_relaxed);
  if (at == kUnset) return std::chrono::system_clock::now();
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(at)));
}

std::time_t NowSeconds() {
  const auto since = std::chrono::floor<std::chrono::seconds>(Now().time_since_epoch());
  return static_cast<std::time_t>(since.count());
}

void Set(TimePoint at) {
  fixed.store(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count(),
              std::memory_order_relaxed);
}

void Reset() { fixed.store(kUnset, std::memory_order_relaxed); }

}  // namespace util::clock
