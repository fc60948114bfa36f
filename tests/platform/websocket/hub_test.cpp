// The hub's table of clients and its three loops, with connections that
// record what the hub asks of them.
#include "platform/websocket/hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "wait.h"

using platform::websocket::Connection;
using platform::websocket::Hub;

namespace {

// The hub's loops call Send, Close and Registered on their own threads while the test thread reads
// the results. The list of texts is therefore guarded by a mutex, and the two counters are atomic.
class Recorder : public Connection {
 public:
  void Send(std::string text) override {
    std::lock_guard g(lock_);
    sent_.push_back(std::move(text));
  }
  void Close() override { ++closes_; }
  void Registered() override { ++registrations_; }
  // Returns a copy made under the lock, so the caller can sort or compare it while the hub goes on
  // sending.
  std::vector<std::string> sent() const {
    std::lock_guard g(lock_);
    return sent_;
  }
  int closes() const { return closes_; }
  int registrations() const { return registrations_; }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> sent_;
  std::atomic<int> closes_{0}, registrations_{0};
};

// The loops work asynchronously: wait (boundedly) for what they must reach.
bool eventually(const std::function<bool()>& done) {
  return testsupport::WaitUntil(done, std::chrono::seconds(10), std::chrono::milliseconds(2));
}

}  // namespace

TEST(Hub, DeliversToTheOneClientOfIdAndChannel) {
  Hub hub;
  hub.Start();
  auto a1 = std::make_shared<Recorder>(), b1 = std::make_shared<Recorder>(), a2 = std::make_shared<Recorder>();
  hub.Register("1", "a", a1);
  hub.Register("1", "b", b1);
  hub.Register("2", "a", a2);
  // Registration takes effect later, on a hub thread. Without this wait a message could be handled
  // before its client is in the table and be lost.
  ASSERT_TRUE(eventually([&] { return hub.Size() == 3; }));
  EXPECT_EQ(a1->registrations(), 1);

  hub.SendTo("1", "a", "for 1/a");
  hub.SendTo("3", "a", "for nobody");
  hub.Broadcast("for all");
  ASSERT_TRUE(eventually([&] { return a1->sent().size() == 2 && b1->sent().size() == 1 && a2->sent().size() == 1; }));
  EXPECT_EQ(b1->sent(), std::vector<std::string>{"for all"});
  EXPECT_EQ(a2->sent(), std::vector<std::string>{"for all"});
  auto got = a1->sent();
  // The direct message and the broadcast may arrive in either order, so the texts are sorted
  // before they are compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"for 1/a", "for all"}));
}

TEST(Hub, UnregisterClosesAndForgetsTheClient) {
  Hub hub;
  hub.Start();
  auto c = std::make_shared<Recorder>();
  hub.Register("7", "x", c);
  ASSERT_TRUE(eventually([&] { return hub.Has("7", "x"); }));
  hub.Unregister("7", "x");
  ASSERT_TRUE(eventually([&] { return !hub.Has("7", "x"); }));
  EXPECT_EQ(c->closes(), 1);
  hub.Unregister("7", "x");  // nothing left to remove
  hub.SendTo("7", "x", "late");
  // This later client is a marker: waiting for it gives the hub time to work on the requests made
  // before it, so the checks that follow do not merely see a hub that has not started on them.
  hub.Register("8", "x", std::make_shared<Recorder>());
  ASSERT_TRUE(eventually([&] { return hub.Has("8", "x"); }));
  EXPECT_EQ(c->closes(), 1);
  EXPECT_TRUE(c->sent().empty());
}

TEST(Hub, ANewConnectionReplacesTheOldOneOfTheSameKey) {
  Hub hub;
  hub.Start();
  auto old_one = std::make_shared<Recorder>(), new_one = std::make_shared<Recorder>();
  hub.Register("1", "a", old_one);
  hub.Register("1", "a", new_one);
  ASSERT_TRUE(eventually([&] { return new_one->registrations() == 1; }));
  // There is no wait here, so the old connection must already be closed by the time the new one is
  // told it is registered.
  EXPECT_EQ(old_one->closes(), 1);
  // The old connection ending afterwards must not remove its replacement.
  hub.Unregister("1", "a", old_one.get());
  hub.SendTo("1", "a", "still here");
  ASSERT_TRUE(eventually([&] { return new_one->sent().size() == 1; }));
  EXPECT_TRUE(hub.Has("1", "a"));
  EXPECT_EQ(new_one->closes(), 0);
}

TEST(Hub, HandlersOnManyThreadsKeepTheTableConsistent) {
  Hub hub;
  hub.Start();
  constexpr int kThreads = 8, kClients = 200;
  // The recorders are made before the threads start and the vector is not changed afterwards, so
  // the threads can read it without a lock.
  std::vector<std::shared_ptr<Recorder>> all(kThreads * kClients);
  for (auto& r : all) r = std::make_shared<Recorder>();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kClients; ++i) {
        const auto id = std::to_string(t * kClients + i);
        hub.Register(id, "c", all[t * kClients + i]);
        hub.SendTo(id, "c", "m");
        hub.Broadcast("b");
        // Odd clients leave right after joining. The hub has to take the two requests for one id
        // in the order they were made, or such a client would stay in the table.
        if (i % 2 == 1) hub.Unregister(id, "c");
        (void)hub.Size();
      }
    });
  }
  for (auto& t : threads) t.join();
  // Of 8 * 200 = 1600 clients the even half, 800, must remain. As 200 is even, k = t * 200 + i is
  // odd exactly when i is, so the loop below can judge by k alone.
  ASSERT_TRUE(eventually([&] { return hub.Size() == kThreads * kClients / 2; }));
  for (int k = 0; k < kThreads * kClients; ++k) {
    EXPECT_EQ(hub.Has(std::to_string(k), "c"), k % 2 == 0) << k;
    EXPECT_EQ(all[k]->closes(), k % 2 == 1 ? 1 : 0) << k;
  }
}

TEST(Hub, StoppingClosesTheClientsStillHeld) {
  // Declared outside the block so that it outlives the hub. The close is checked without waiting,
  // so it must have happened by the time the hub's destructor returns.
  auto c = std::make_shared<Recorder>();
  {
    Hub hub;
    hub.Start();
    hub.Start();  // a second start adds no loops
    hub.Register("1", "a", c);
    ASSERT_TRUE(eventually([&] { return hub.Has("1", "a"); }));
  }
  EXPECT_EQ(c->closes(), 1);
}
