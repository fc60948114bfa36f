// The Redis locker against the test Redis.
#include "platform/locker/locker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "redis_env.h"
#include "tcp_proxy.h"
#include "wait.h"

namespace {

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
  EXPECT_EQ(released.error().text, "locker: lock not held");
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

// A Redis that stops answering in the middle of a lock's life, behind a
// proxy of the test's own: frozen (what is sent waits and runs when it
// wakes) or gone (what is sent is lost). Whatever the caller was told, the
// lock does not outlive the outage by its time to live.
class LockerOutage : public LockerTest {
 protected:
  void SetUp() override {
    LockerTest::SetUp();
    const std::string addr = redistest::Addr();
    proxy = std::make_unique<testsupport::TcpProxy>(std::stoi(addr.substr(addr.rfind(':') + 1)));
    platform::redis::Options o;
    o.read_timeout = 300ms;
    o.dial_timeout = 300ms;
    o.addr = proxy->address();
    auto c = platform::redis::Client::Connect(o);
    ASSERT_TRUE(c) << c.error().message;
    through = *c;
  }
  bool gone_within(std::chrono::milliseconds limit) {
    return testsupport::WaitUntil(
        [&] {
          auto exists = client->Do({"EXISTS", key});
          return exists && exists->integer == 0;
        },
        limit);
  }
  std::unique_ptr<testsupport::TcpProxy> proxy;
  std::shared_ptr<platform::redis::Client> through;
};

// The SET whose reply never came runs once the server wakes: the key the
// caller did not get is released then, not left for its 30 seconds.
TEST_F(LockerOutage, ALockAskedForWhileRedisWasFrozenIsReleasedOnceItWakes) {
  Locker locker(through);
  proxy->Stop();
  auto frozen = locker.Obtain(key, 30s);
  ASSERT_FALSE(frozen);
  EXPECT_EQ(client->Do({"EXISTS", key})->integer, 0);
  EXPECT_EQ(locker.PendingReleases(), 1u);
  proxy->Resume();
  EXPECT_TRUE(gone_within(5s));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return locker.PendingReleases() == 0; }, 5s));
  auto next = Locker(client).Obtain(key, 10s);
  ASSERT_TRUE(next && *next);
}

// A release that never reached the server is tried again once it is back.
TEST_F(LockerOutage, AReleaseThatWasLostIsTriedAgain) {
  Locker locker(through);
  auto held = locker.Obtain(key, 30s);
  ASSERT_TRUE(held && *held);
  proxy->Cut();
  EXPECT_FALSE((*held)->Release());
  EXPECT_EQ(client->Do({"EXISTS", key})->integer, 1);
  proxy->Resume();
  EXPECT_TRUE(gone_within(5s));
}

}  // namespace
