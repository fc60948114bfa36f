// The outbox: order (of places taken, whatever the order filled), its
// bound, a failing piece, and its stop.
#include "platform/outbox/outbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "wait.h"

namespace {

using namespace std::chrono_literals;
using platform::outbox::Handed;
using platform::outbox::Outbox;
using platform::outbox::Ticket;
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
        std::this_thread::sleep_for(50us);  // long enough for a piece run beside it to overlap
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

// A piece that adds `n` to `trace`.
platform::outbox::Work Adds(Trace& trace, int n) {
  return [&trace, n](std::stop_token) { trace.Add(n); };
}

TEST(Outbox, PiecesRunInTheOrderTheirPlacesWereTakenWhateverTheOrderFilled) {
  Outbox out(10);
  Trace trace;
  Ticket one = out.Reserve(), two = out.Reserve(), three = out.Reserve();
  ASSERT_TRUE(one.holds_place() && two.holds_place() && three.holds_place());
  EXPECT_EQ(three.Fill(Adds(trace, 3)), Handed::kQueued);
  EXPECT_EQ(out.Hand(Adds(trace, 4)), Handed::kQueued);
  EXPECT_EQ(two.Fill(Adds(trace, 2)), Handed::kQueued);
  EXPECT_FALSE(two.holds_place());
  // The first place is not filled yet: nothing behind it runs.
  EXPECT_FALSE(trace.WaitFor(1, 300ms));
  EXPECT_EQ(out.Waiting(), 4u);
  // Filled from another thread, as the work after an answer is.
  std::thread([&] { EXPECT_EQ(one.Fill(Adds(trace, 1)), Handed::kQueued); }).join();
  ASSERT_TRUE(trace.WaitFor(4, 5s));
  EXPECT_EQ(trace.Done(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(Outbox, APlaceGivenUpLetsThePiecesBehindItRun) {
  struct Case {
    const char* how;
    std::function<void(Ticket&)> give_up;
  } cases[] = {
      {"destroyed", [](Ticket& t) { Ticket gone = std::move(t); }},
      {"replaced", [](Ticket& t) { t = Ticket(); }},
  };
  for (const auto& c : cases) {
    Outbox out(10);
    Trace trace;
    Ticket first = out.Reserve();
    Ticket second = out.Reserve();
    EXPECT_EQ(second.Fill(Adds(trace, 2)), Handed::kQueued);
    EXPECT_FALSE(trace.WaitFor(1, 200ms)) << c.how;
    c.give_up(first);
    ASSERT_TRUE(trace.WaitFor(1, 5s)) << c.how;
    EXPECT_EQ(out.Waiting(), 0u) << c.how;
    // Moved from, the ticket holds nothing; a new place is taken as usual.
    EXPECT_FALSE(first.holds_place()) << c.how;
    EXPECT_EQ(first.Fill(Adds(trace, 9)), Handed::kStopped) << c.how;
    EXPECT_EQ(out.Hand(Adds(trace, 3)), Handed::kQueued) << c.how;
    ASSERT_TRUE(trace.WaitFor(2, 5s)) << c.how;
    EXPECT_EQ(trace.Done(), (std::vector<int>{2, 3})) << c.how;
  }
}

TEST(Outbox, PlacesCountAgainstTheBoundFilledOrNot) {
  Outbox out(2);
  Trace trace;
  Ticket one = out.Reserve();
  Ticket two = out.Reserve();
  EXPECT_EQ(out.Waiting(), 2u);
  // Full: no place, and a fill says why, at once.
  Ticket three = out.Reserve();
  EXPECT_FALSE(three.holds_place());
  EXPECT_EQ(three.Fill(Adds(trace, 3)), Handed::kFull);
  EXPECT_EQ(out.Hand(Adds(trace, 3)), Handed::kFull);
  // A place given up makes room.
  { Ticket gone = std::move(two); }
  Ticket four = out.Reserve();
  ASSERT_TRUE(four.holds_place());
  EXPECT_EQ(four.Fill(Adds(trace, 4)), Handed::kQueued);
  EXPECT_EQ(one.Fill(Adds(trace, 1)), Handed::kQueued);
  ASSERT_TRUE(trace.WaitFor(2, 5s));
  EXPECT_EQ(trace.Done(), (std::vector<int>{1, 4}));
  // Stopped: no place either.
  out.Stop(Clock::now() + 5s);
  Ticket late = out.Reserve();
  EXPECT_FALSE(late.holds_place());
  EXPECT_EQ(late.Fill(Adds(trace, 5)), Handed::kStopped);
}

TEST(Outbox, StopWaitsForAnUnfilledPlaceOnlyUntilItsDeadline) {
  // Filled before the deadline: it runs, and so does what waits behind it.
  {
    Outbox out(10);
    Trace trace;
    Ticket first = out.Reserve();
    out.Hand(Adds(trace, 2));
    std::thread filler([&] {
      std::this_thread::sleep_for(200ms);  // filled while Stop waits for it
      EXPECT_EQ(first.Fill(Adds(trace, 1)), Handed::kQueued);
    });
    EXPECT_EQ(out.Stop(Clock::now() + 10s), 0u);
    filler.join();
    EXPECT_EQ(trace.Done(), (std::vector<int>{1, 2}));
  }
  // Never filled: Stop ends at its deadline and drops it with what waits
  // behind it; filled later, it is refused.
  Outbox out(10);
  Trace trace;
  Ticket never = out.Reserve();
  out.Hand(Adds(trace, 2));
  out.Hand(Adds(trace, 3));
  const auto before = Clock::now();
  EXPECT_EQ(out.Stop(before + 300ms), 3u);
  const auto took = Clock::now() - before;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 10s);
  EXPECT_EQ(never.Fill(Adds(trace, 1)), Handed::kStopped);
  EXPECT_TRUE(trace.Done().empty());
  EXPECT_EQ(out.Waiting(), 0u);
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
  ASSERT_TRUE(testsupport::WaitUntil([&] { return out.Waiting() == 0; }, 10s, 1ms));
  EXPECT_EQ(out.Hand(piece(1)), Handed::kQueued);
  EXPECT_EQ(out.Hand(piece(2)), Handed::kQueued);
  const auto before = Clock::now();
  EXPECT_EQ(out.Hand(piece(3)), Handed::kFull);
  EXPECT_LT(Clock::now() - before, 5s) << "a full outbox refuses at once; waiting for room would wait for ever";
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
      std::this_thread::sleep_for(10ms);  // still running as Stop begins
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
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(ended_early);
  EXPECT_TRUE(trace.Done().empty());
}

TEST(Outbox, AnOutboxNeverHandedAnythingStopsAtOnce) {
  for (const auto deadline : {Clock::now(), Clock::now() + 10s}) {
    Outbox out(1);
    const auto before = Clock::now();
    EXPECT_EQ(out.Stop(deadline), 0u);
    EXPECT_LT(Clock::now() - before, 5s) << "waited for the deadline";
  }
  // Destroyed with pieces waiting behind a stalled one: it returns.
  Gate never;
  auto out = std::make_unique<Outbox>(4);
  for (int n = 0; n < 4; ++n) out->Hand([&](std::stop_token stop) { never.Pass(stop); });
  out.reset();
}

}  // namespace
