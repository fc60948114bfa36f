// Both caches keep the same contract; the memory cache's expiry runs on a
// clock of the test's own, the Redis cache's against the test Redis.
#include "platform/cache/cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "redis_env.h"

using platform::cache::Cache;
using platform::cache::MemoryCache;
using platform::cache::RedisCache;

namespace {

// One implementation under test. The name ends up in the test's name and in its key prefix; the
// factory runs once per test, so each test gets a cache object of its own.
struct Kind {
  std::string name;
  std::function<std::shared_ptr<Cache>()> make;
  friend void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }
};

class CacheContract : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    cache = GetParam().make();
    // The Redis factory gives null when there is no connection. A fatal failure in SetUp keeps the
    // test body from running, so no test dereferences a null cache.
    ASSERT_TRUE(cache);
    p = redistest::Prefix("cache-" + GetParam().name);
  }
  std::shared_ptr<Cache> cache;
  std::string p;
};

// Unwraps a read and keeps its two kinds of nothing apart: an error records a test failure, while
// an absent key is a success holding nullopt. A comparison with nullopt therefore cannot pass
// unnoticed on a failed call.
std::optional<std::string> value(const platform::Result<std::optional<std::string>>& r) {
  EXPECT_TRUE(r) << (r ? "" : r.error().text);
  return r ? *r : std::nullopt;
}

TEST_P(CacheContract, SetGetDel) {
  EXPECT_EQ(value(cache->Get(p + "k")), std::nullopt);
  ASSERT_TRUE(cache->Set(p + "k", "v1", 0));
  EXPECT_EQ(value(cache->Get(p + "k")), "v1");
  ASSERT_TRUE(cache->Set(p + "k", "v2", 60));
  EXPECT_EQ(value(cache->Get(p + "k")), "v2");
  ASSERT_TRUE(cache->Del(p + "k"));
  EXPECT_EQ(value(cache->Get(p + "k")), std::nullopt);
  // Deleting a key that does not exist counts as success, not as an error.
  EXPECT_TRUE(cache->Del(p + "never-there"));
}

TEST_P(CacheContract, TakeReadsOnce) {
  ASSERT_TRUE(cache->Set(p + "once", "1234", 60));
  EXPECT_EQ(value(cache->Take(p + "once")), "1234");
  EXPECT_EQ(value(cache->Take(p + "once")), std::nullopt);
  EXPECT_EQ(value(cache->Get(p + "once")), std::nullopt);
}

// Eight threads take the same key. If reading and deleting were two separate steps, two threads
// could both read the value before either deleted it, and the count would exceed one.
TEST_P(CacheContract, TakeRacedByManyGoesToOne) {
  ASSERT_TRUE(cache->Set(p + "race", "answer", 60));
  std::atomic<int> winners{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      auto r = cache->Take(p + "race");
      // Two checks are needed: the first says the call succeeded, the second that it brought a
      // value. The losing threads succeed with an empty optional and must not count.
      if (r && *r) ++winners;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners, 1);
}

TEST_P(CacheContract, Hashes) {
  EXPECT_EQ(value(cache->HashGet(p + "h", "a")), std::nullopt);
  ASSERT_TRUE(cache->HashSet(p + "h", "a", "1"));
  ASSERT_TRUE(cache->HashSet(p + "h", "b", "2"));
  EXPECT_EQ(value(cache->HashGet(p + "h", "a")), "1");
  ASSERT_TRUE(cache->HashDel(p + "h", "a"));
  EXPECT_EQ(value(cache->HashGet(p + "h", "a")), std::nullopt);
  EXPECT_EQ(value(cache->HashGet(p + "h", "b")), "2");
  // A hash is not a text value.
  EXPECT_FALSE(cache->Get(p + "h"));
  cache->Del(p + "h");
}

TEST_P(CacheContract, CountersStartAtZeroAndRefuseText) {
  // An error becomes -99, a number that none of these expectations accept, so a failed call shows
  // up as a mismatch.
  EXPECT_EQ(cache->Increase(p + "n").value_or(-99), 1);
  EXPECT_EQ(cache->Increase(p + "n").value_or(-99), 2);
  EXPECT_EQ(cache->Decrease(p + "n").value_or(-99), 1);
  // This key was not set before: an absent counter is taken as 0, so the first decrease gives -1.
  EXPECT_EQ(cache->Decrease(p + "m").value_or(-99), -1);
  EXPECT_EQ(value(cache->Get(p + "n")), "1");
  ASSERT_TRUE(cache->Set(p + "t", "twelve", 0));
  EXPECT_FALSE(cache->Increase(p + "t"));
  // The refused increase must leave the text as it was, neither clearing it nor replacing it with
  // a number.
  EXPECT_EQ(value(cache->Get(p + "t")), "twelve");
  cache->Del(p + "n"), cache->Del(p + "m"), cache->Del(p + "t");
}

TEST_P(CacheContract, CountersAreExactUnderConcurrency) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // 8 threads times 250 increases make 2000. The results are ignored here because a lost or
      // failed increase shows as a lower total.
      for (int j = 0; j < 250; ++j) cache->Increase(p + "c");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(value(cache->Get(p + "c")), "2000");
  cache->Del(p + "c");
}

TEST_P(CacheContract, ExpireOfAnAbsentKeyCreatesNothing) {
  ASSERT_TRUE(cache->Expire(p + "ghost", 60));
  EXPECT_EQ(value(cache->Get(p + "ghost")), std::nullopt);
  ASSERT_TRUE(cache->Set(p + "gone", "x", 0));
  // Zero means opposite things in the two calls: for Set it is no expiry, for Expire it ends the
  // key at once.
  ASSERT_TRUE(cache->Expire(p + "gone", 0));
  EXPECT_EQ(value(cache->Get(p + "gone")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Caches, CacheContract,
                         ::testing::Values(Kind{"memory", [] { return std::make_shared<MemoryCache>(); }},
                                           Kind{"redis",
                                                []() -> std::shared_ptr<Cache> {
                                                  auto c = redistest::Connect();
                                                  return c ? std::make_shared<RedisCache>(c) : nullptr;
                                                }}),
                         [](const auto& info) { return info.param.name; });

// A clock the test moves by hand.
struct FakeClock {
  // The lambda holds a pointer to this object and reads the time at each call, so moving the
  // member is seen at once. The clock must outlive the cache and stay in place; the tests declare
  // it first, so it is destroyed last.
  std::chrono::steady_clock::time_point now{};
  MemoryCache::Clock fn() {
    return [this] { return now; };
  }
};

TEST(MemoryCache, ValuesExpireAfterTheirSeconds) {
  FakeClock clock;
  MemoryCache cache(clock.fn());
  cache.Set("short", "s", 2);
  cache.Set("forever", "f", 0);
  cache.HashSet("h", "a", "1");
  cache.Expire("h", 3);
  cache.Increase("n");
  cache.Expire("n", 2);
  cache.Increase("n");  // a counter keeps its expiry

  // At 1.999 s the two-second entries are still there; one more millisecond brings exactly 2.000
  // s, at which they are gone. An entry thus lives while less than its full time has passed. The
  // hash, given 3 s, goes one second later.
  clock.now += std::chrono::milliseconds(1999);
  EXPECT_EQ(*cache.Get("short"), "s");
  EXPECT_EQ(*cache.Get("n"), "2");
  clock.now += std::chrono::milliseconds(1);
  EXPECT_EQ(*cache.Get("short"), std::nullopt);
  EXPECT_EQ(*cache.Get("n"), std::nullopt);
  EXPECT_EQ(*cache.Take("short"), std::nullopt);
  EXPECT_EQ(*cache.HashGet("h", "a"), "1");
  clock.now += std::chrono::seconds(1);
  EXPECT_EQ(*cache.HashGet("h", "a"), std::nullopt);
  clock.now += std::chrono::hours(24 * 365 * 10);
  EXPECT_EQ(*cache.Get("forever"), "f");
}

TEST(MemoryCache, ASetAfterExpiryStartsAfresh) {
  FakeClock clock;
  MemoryCache cache(clock.fn());
  cache.Set("k", "old", 1);
  clock.now += std::chrono::seconds(5);
  EXPECT_EQ(cache.Increase("k").value_or(-1), 1);  // the expired text no longer counts
}

TEST(MemoryCache, ExpiredEntriesNobodyReadsAreDroppedByLaterWrites) {
  FakeClock clock;
  MemoryCache cache(clock.fn());
  // A thousand entries of 600 s are all past their time at 601 s. The hundred writes that follow
  // must clear them, at least ten per write on average, leaving only the key being written.
  for (int i = 0; i < 1000; ++i) cache.Set("captcha-" + std::to_string(i), "1234", 600);
  EXPECT_EQ(cache.Size(), 1000u);
  clock.now += std::chrono::seconds(601);
  // Writes of one other key only: the expired entries are never read again.
  for (int i = 0; i < 100; ++i) cache.Set("busy", std::to_string(i), 600);
  EXPECT_EQ(cache.Size(), 1u);
}

TEST(RedisCache, ExpiryIsTheServers) {
  auto client = redistest::Connect();
  ASSERT_TRUE(client);
  RedisCache cache(client);
  const std::string p = redistest::Prefix("cache-ttl");
  ASSERT_TRUE(cache.Set(p + "k", "v", 600));
  auto ttl = client->Do({"TTL", p + "k"});
  // Some time may pass between the write and the question, so a range is accepted instead of
  // exactly 600.
  EXPECT_GT(ttl->integer, 590);
  EXPECT_LE(ttl->integer, 600);
  ASSERT_TRUE(cache.Set(p + "k", "v", 0));
  // Redis answers -1 for a key that exists without expiry, so writing with 0 must also remove the
  // 600 s left by the earlier write.
  EXPECT_EQ(client->Do({"TTL", p + "k"})->integer, -1);  // no expiry
  ASSERT_TRUE(cache.Expire(p + "k", 30));
  EXPECT_GT(client->Do({"TTL", p + "k"})->integer, 20);
  cache.Del(p + "k");
}

}  // namespace
