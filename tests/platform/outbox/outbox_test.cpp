// The outbox: order, its bound, a failing piece, and its stop.
#include "platform/outbox/outbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::outbox::Handed;
using platform::outbox::Outbox;
using Clock = std::chrono::steady_clock;

// A gate that pieces wait at until the test opens it (or their token asks
// them to end).
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  // True when opened, false when the token asked first.
  bool Pass(std::stop_token stop) {
    std::unique_lock lock(mu_);
    return changed_.wait(lock, stop, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable_any changed_;
  bool open_ = false;
};

// What the pieces did, in the order they did it.
class Trace {
 public:
  void Add(int n) {
    std::lock_guard lock(mu_);
    done_.push_back(n);
    changed_.notify_all();
  }
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return done_.size() >= count; });
  }
  std::vector<int> Done() {
    std::lock_guard lock(mu_);
    return done_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<int> done_;
};

TEST(Outbox, RunsThePiecesOneAtATimeInTheOrderHanded) {
  Outbox out(1000);
  Trace trace;
  std::atomic<int> running{0}, most{0};
  std::vector<int> handed;
  // Handed from several threads one after another, as workers hand their
  // requests' commands once each answer has left.
  for (int n = 0; n < 200; ++n) {
    std::thread([&, n] {
      EXPECT_EQ(out.Hand([&, n](std::stop_token) {
        most = std::max(most.load(), ++running);
        std::this_thread::sleep_for(50us);
        --running;
        trace.Add(n);
      }),
                Handed::kQueued);
    }).join();
    handed.push_back(n);
  }
  ASSERT_TRUE(trace.WaitFor(200, 10s));
  EXPECT_EQ(trace.Done(), handed);
  EXPECT_EQ(most.load(), 1);
}

TEST(Outbox, AFullOutboxRefusesAtOnceAndTakesAgainOnceThereIsRoom) {
  Outbox out(2);
  Gate gate;
  Trace trace;
  auto piece = [&](int n) {
    return [&, n](std::stop_token stop) {
      if (n == 0) gate.Pass(stop);
      trace.Add(n);
    };
  };
  ASSERT_EQ(out.Hand(piece(0)), Handed::kQueued);
  // The first piece runs (and waits at the gate); two more may wait.
  while (out.Waiting() > 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(out.Hand(piece(1)), Handed::kQueued);
  EXPECT_EQ(out.Hand(piece(2)), Handed::kQueued);
  const auto before = Clock::now();
  EXPECT_EQ(out.Hand(piece(3)), Handed::kFull);
  EXPECT_LT(Clock::now() - before, 100ms);
  EXPECT_EQ(out.Waiting(), 2u);

  gate.Open();
  ASSERT_TRUE(trace.WaitFor(3, 5s));
  EXPECT_EQ(out.Hand(piece(4)), Handed::kQueued);
  ASSERT_TRUE(trace.WaitFor(4, 5s));
  EXPECT_EQ(trace.Done(), (std::vector<int>{0, 1, 2, 4}));
}

TEST(Outbox, APieceThatThrowsCostsItselfOnly) {
  Outbox out(10);
  Trace trace;
  out.Hand([](std::stop_token) { throw std::runtime_error("broken"); });
  out.Hand([](std::stop_token) { throw 7; });
  out.Hand([&](std::stop_token) { trace.Add(1); });
  ASSERT_TRUE(trace.WaitFor(1, 5s));
}

TEST(Outbox, StopRunsWhatWaitsWhileThereIsTime) {
  Outbox out(10);
  Trace trace;
  for (int n = 0; n < 5; ++n)
    out.Hand([&, n](std::stop_token) {
      std::this_thread::sleep_for(10ms);
      trace.Add(n);
    });
  EXPECT_EQ(out.Stop(Clock::now() + 10s), 0u);
  EXPECT_EQ(trace.Done(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(out.Hand([&](std::stop_token) { trace.Add(9); }), Handed::kStopped);
  EXPECT_EQ(out.Stop(Clock::now() + 10s), 0u);
}

TEST(Outbox, AtItsDeadlineStopEndsThePieceInFlightAndDropsTheRest) {
  Outbox out(10);
  Gate never;
  std::atomic<bool> ended_early{false};
  Trace trace;
  out.Hand([&](std::stop_token stop) { ended_early = !never.Pass(stop); });
  for (int n = 1; n <= 3; ++n) out.Hand([&, n](std::stop_token) { trace.Add(n); });
  const auto before = Clock::now();
  EXPECT_EQ(out.Stop(before + 300ms), 3u);
  const auto took = Clock::now() - before;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(ended_early);
  EXPECT_TRUE(trace.Done().empty());
}

TEST(Outbox, AnOutboxNeverHandedAnythingStopsAtOnce) {
  for (const auto deadline : {Clock::now(), Clock::now() + 10s}) {
    Outbox out(1);
    const auto before = Clock::now();
    EXPECT_EQ(out.Stop(deadline), 0u);
    EXPECT_LT(Clock::now() - before, 100ms);
  }
  // Destroyed with pieces waiting behind a stalled one: it returns.
  Gate never;
  auto out = std::make_unique<Outbox>(4);
  for (int n = 0; n < 4; ++n) out->Hand([&](std::stop_token stop) { never.Pass(stop); });
  out.reset();
}

}  // namespace
