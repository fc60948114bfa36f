/*
 * Passes are counted in two slots chosen by the parity of the bucket number, and a request is
 * admitted while the current and previous buckets together stay under the threshold, checked and
 * counted under one lock.
 */
#include "platform/flow/limiter.h"

namespace platform::flow {

SlidingWindowLimiter::SlidingWindowLimiter(std::uint64_t threshold, std::chrono::milliseconds bucket)
    : threshold_(threshold), bucket_(bucket.count() > 0 ? bucket : std::chrono::milliseconds(500)) {}

std::int64_t SlidingWindowLimiter::bucket_of(Clock::time_point now) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() / bucket_.count();
}

std::uint64_t SlidingWindowLimiter::window_locked(std::int64_t current) const {
  std::uint64_t sum = 0;
  for (const Bucket& b : buckets_)
    if (b.start == current || b.start == current - 1) sum += b.count;
  return sum;
}

bool SlidingWindowLimiter::TryPassAt(Clock::time_point now) {
  const std::int64_t current = bucket_of(now);
  std::lock_guard lock(mu_);
  Bucket& slot = buckets_[static_cast<std::size_t>(current & 1)];
  // A slot left over from an older bucket restarts at 0 before the sum is taken: with 500 ms
  // buckets, 1700 ms is bucket 3 and takes slot 1 over from bucket 1.
  if (slot.start != current) slot = Bucket{current, 0};
  if (window_locked(current) >= threshold_) return false;
  ++slot.count;
  return true;
}

std::uint64_t SlidingWindowLimiter::PassedAt(Clock::time_point now) const {
  const std::int64_t current = bucket_of(now);
  std::lock_guard lock(mu_);
  return window_locked(current);
}

}  // namespace platform::flow
