// The Redis locker against the test Redis.
#include "platform/locker/locker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "redis_env.h"
#include "wait.h"

using namespace std::chrono_literals;
using platform::locker::Locker;

class LockerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client = redistest::Connect();
    ASSERT_TRUE(client);
    key = redistest::Prefix("lock") + "job";
  }
  void TearDown() override {
    if (client) client->Do({"DEL", key});
  }
  std::shared_ptr<platform::redis::Client> client;
  std::string key;
};

TEST_F(LockerTest, OneHolderAtATime) {
  Locker locker(client);
  auto first = locker.Obtain(key, 10s);
  ASSERT_TRUE(first && *first);
  auto second = locker.Obtain(key, 10s);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  auto ttl = client->Do({"PTTL", key});
  EXPECT_GT(ttl->integer, 9000);
  ASSERT_TRUE((*first)->Release());
  auto third = locker.Obtain(key, 10s);
  ASSERT_TRUE(third && *third);
  EXPECT_NE((*third)->Token(), (*first)->Token());
}

TEST_F(LockerTest, ManyRacersOneWinner) {
  std::atomic<int> winners{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      Locker locker(client);
      auto l = locker.Obtain(key, 10s);
      if (l && *l) ++winners;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners, 1);
}

TEST_F(LockerTest, AnExpiredHolderCannotReleaseTheNextHoldersLock) {
  Locker locker(client);
  auto stale = locker.Obtain(key, 50ms);
  ASSERT_TRUE(stale && *stale);
  // The stale holder's 50 ms run out on the server.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    auto exists = client->Do({"EXISTS", key});
    return exists && exists->integer == 0;
  }));
  auto current = locker.Obtain(key, 10s);
  ASSERT_TRUE(current && *current);

  auto released = (*stale)->Release();
  ASSERT_FALSE(released);
  EXPECT_EQ(released.error(), "locker: lock not held");
  EXPECT_FALSE((*stale)->Refresh(10s));
  EXPECT_EQ((*stale)->TTL().value_or(-1ms), 0ms);
  // The current holder still holds it.
  EXPECT_GT((*current)->TTL().value_or(0ms), 9s);
  EXPECT_FALSE(*locker.Obtain(key, 10s));
}

TEST_F(LockerTest, RefreshExtendsTheHoldersLock) {
  Locker locker(client);
  auto l = locker.Obtain(key, 1s);
  ASSERT_TRUE(l && *l);
  ASSERT_TRUE((*l)->Refresh(30s));
  EXPECT_GT((*l)->TTL().value_or(0ms), 29s);
}

TEST_F(LockerTest, ATimeToLiveMustBePositive) {
  Locker locker(client);
  EXPECT_FALSE(locker.Obtain(key, 0ms));
  EXPECT_EQ(client->Do({"EXISTS", key})->integer, 0);
}
