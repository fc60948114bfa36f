// The sliding window: passes are counted over the current bucket and the one
// before it, never more than the threshold however many threads ask.
#include "platform/flow/limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using platform::flow::SlidingWindowLimiter;
using namespace std::chrono_literals;

SlidingWindowLimiter::Clock::time_point At(std::chrono::milliseconds ms) {
  return SlidingWindowLimiter::Clock::time_point(1000h + ms);
}

int PassMany(SlidingWindowLimiter& l, std::chrono::milliseconds when, int tries) {
  int passed = 0;
  for (int i = 0; i < tries; ++i) passed += l.TryPassAt(At(when));
  return passed;
}

TEST(SlidingWindowLimiterTest, WindowSpansTheCurrentAndThePreviousBucket) {
  SlidingWindowLimiter l(200);
  struct Step {
    std::chrono::milliseconds when;
    int tries, passes;
  };
  const std::vector<Step> steps = {
      {100ms, 150, 150},                       // bucket 0
      {400ms, 100, 50},                        // still bucket 0: 200 reached
      {600ms, 10, 0},                          // bucket 1: the window still holds bucket 0's 200
      {999ms, 10, 0},     {1000ms, 250, 200},  // bucket 2: bucket 0 left the window, bucket 1 holds none
      {1400ms, 5, 0},     {1500ms, 5, 0},      // bucket 3: bucket 2's 200 still count
      {2500ms, 300, 200},                      // bucket 5: two buckets later everything has left
  };
  for (const Step& s : steps) EXPECT_EQ(PassMany(l, s.when, s.tries), s.passes) << s.when.count() << " ms";
  EXPECT_EQ(l.PassedAt(At(2500ms)), 200u);
  EXPECT_EQ(l.PassedAt(At(3500ms)), 0u);
}

TEST(SlidingWindowLimiterTest, PassesSplitAcrossTwoBucketsShareTheQuota) {
  SlidingWindowLimiter l(200);
  EXPECT_EQ(PassMany(l, 450ms, 120), 120);
  EXPECT_EQ(PassMany(l, 550ms, 120), 80);
  EXPECT_EQ(PassMany(l, 1050ms, 200), 120) << "bucket 0 (120) left; bucket 1 holds 80";
}

TEST(SlidingWindowLimiterTest, ManyThreadsNeverPassMoreThanTheThreshold) {
  SlidingWindowLimiter l(200);
  std::atomic<int> passed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) passed += l.TryPassAt(At(10ms));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(passed, 200);
}

}  // namespace
