/*
 * Checks a lock keyed by table and value: one holder at a time, others waiting until it lets go. A
 * hold lasts as long as the object returned by Hold, so the tests end it by closing a block.
 * Keys() is read afterwards to show that released keys leave nothing behind.
 */
#include "common/service/unique_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using common::service::UniqueGuard;
using namespace std::chrono_literals;

// Hold(table, value) on a thread of its own, let go as soon as it is granted.
std::future<void> hold_later(UniqueGuard& guard, std::string table, std::string value) {
  // The strings are captured by copy because this function returns while the thread may still be
  // waiting. The guard is captured by reference and must outlive the returned future, whose
  // destructor blocks until the thread is done.
  return std::async(std::launch::async, [&guard, table, value] { auto held = guard.Hold(table, value); });
}

TEST(UniqueGuard, OneHolderOfAValueAtATime) {
  UniqueGuard guard;
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        auto held = guard.Hold("sys_dict_type", "status");
        const int now = ++inside;
        int seen = most.load();
        // Raises the peak without losing a larger one: a failed exchange reloads seen, and the
        // loop ends once seen is at least now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::yield();
        --inside;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(guard.Keys(), 0u);
}

TEST(UniqueGuard, ValuesTheDatabaseMayTakeForEqualShareTheirLock) {
  UniqueGuard guard;
  struct Case {
    const char *held_table, *held_value, *table, *value;
    bool waits;
  };
  const Case cases[] = {
      {"sys_dict_type", "abc", "sys_dict_type", "abc", true},
      {"sys_dict_type", "abc", "sys_dict_type", "ABC", true},
      {"sys_dict_type", "abc", "sys_dict_type", "abc  ", true},
      {"sys_dict_type", "abc", "sys_dict_type", " abc", false},
      {"sys_dict_type", "abc", "sys_dict_type", "abd", false},
      {"sys_dict_type", "abc", "sys_role", "abc", false},
      {"sys_dict_type", "", "sys_dict_type", "", true},
  };
  for (const auto& c : cases) {
    std::future<void> other;
    {
      // The future is declared outside this block so that the hold is released first. Were it
      // destroyed while the hold lasted, its destructor would wait forever on a blocked thread.
      auto held = guard.Hold(c.held_table, c.held_value);
      other = hold_later(guard, c.table, c.value);
      // A waiting case needs the full 200ms to pass; the others get up to 5s, so a slow thread
      // start is not taken for blocking.
      const bool waited = other.wait_for(c.waits ? 200ms : 5s) == std::future_status::timeout;
      EXPECT_EQ(waited, c.waits) << c.held_value << " / " << c.table << ":" << c.value;
    }
    EXPECT_EQ(other.wait_for(5s), std::future_status::ready) << "never granted: " << c.value;
  }
  EXPECT_EQ(guard.Keys(), 0u);
}

TEST(UniqueGuard, AMovedHoldReleasesOnce) {
  UniqueGuard guard;
  {
    auto first = guard.Hold("sys_user", "admin");
    auto moved = std::move(first);
    // Both objects are still in scope, but only one owns the key.
    EXPECT_EQ(guard.Keys(), 1u);
  }
  EXPECT_EQ(guard.Keys(), 0u);
  EXPECT_EQ(hold_later(guard, "sys_user", "admin").wait_for(5s), std::future_status::ready);
}

}  // namespace
