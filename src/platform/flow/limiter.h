// Flow control: a sliding window of passed requests. The window is two
// buckets of a fixed length (one second in two halves by default); a
// request passes while the passes counted in the current bucket and the
// one before it stay under the threshold, and a pass is counted at once.
// The check and the count are one step under a tiny lock, so no more than
// `threshold` requests pass in any window however many threads ask.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform::flow {

class SlidingWindowLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  SlidingWindowLimiter(std::uint64_t threshold, std::chrono::milliseconds bucket = std::chrono::milliseconds(500));

  // True (and counted) when the request may pass.
  bool TryPass() { return TryPassAt(Clock::now()); }
  bool TryPassAt(Clock::time_point now);

  // Passes counted in the window that ends at `now`.
  std::uint64_t PassedAt(Clock::time_point now) const;

  std::uint64_t threshold() const { return threshold_; }

 private:
  struct Bucket {
    std::int64_t start = -1;  // bucket number (time / bucket length)
    std::uint64_t count = 0;
  };
  std::int64_t bucket_of(Clock::time_point now) const;
  std::uint64_t window_locked(std::int64_t current) const;

  const std::uint64_t threshold_;
  const std::chrono::milliseconds bucket_;
  mutable std::mutex mu_;
  Bucket buckets_[2];
};

}  // namespace platform::flow
