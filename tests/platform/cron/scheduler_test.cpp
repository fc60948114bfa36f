#include "platform/cron/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "local_time.h"
#include "wait.h"

namespace {

using namespace std::chrono_literals;
using crontest::At;
using crontest::Text;
using platform::cron::FakeClock;
using platform::cron::Scheduler;
using platform::cron::TimePoint;

// A scheduler on a fake clock; Step moves the clock and returns once the
// loop has started whatever the move made due.
class FakeTime : public ::testing::Test {
 protected:
  void SetUp() override { Begin("2026-12-16 09:59:59"); }

  void Begin(const char* start) {
    clock_ = std::make_shared<FakeClock>(At(start));
    cron_ = std::make_unique<Scheduler>(clock_);
  }
  void Step(std::chrono::seconds d) {
    clock_->Advance(d);
    ASSERT_TRUE(clock_->WaitForSleepers(1)) << "the loop did not settle at " << Text(clock_->Now());
  }
  void Start() {
    cron_->Start();
    ASSERT_TRUE(clock_->WaitForSleepers(1));
  }
  // The times at which entry `id` was due while the clock moved by one
  // second `seconds` times.
  std::vector<std::string> DueTimes(platform::cron::EntryID id, int seconds) {
    std::vector<std::string> due;
    for (int i = 0; i < seconds; ++i) {
      Step(1s);
      auto e = cron_->Entry(id);
      if (e && e->prev && *e->prev == clock_->Now()) due.push_back(Text(e->prev));
    }
    return due;
  }

  std::shared_ptr<FakeClock> clock_;
  std::unique_ptr<Scheduler> cron_;
};

TEST_F(FakeTime, FiresAtTheDueSecondsOnly) {
  std::atomic<int> runs{0};
  auto id = cron_->AddFunc("5/20 * * * * *", [&] { ++runs; });
  ASSERT_TRUE(id);
  Start();
  EXPECT_EQ(DueTimes(*id, 66),
            (std::vector<std::string>{Text(At("2026-12-16 10:00:05")), Text(At("2026-12-16 10:00:25")),
                                      Text(At("2026-12-16 10:00:45")), Text(At("2026-12-16 10:01:05"))}));
  testsupport::WaitUntil([&] { return runs >= 4; }, 10s, 2ms);
  EXPECT_EQ(runs, 4);
}

TEST_F(FakeTime, FiveFieldsFireEveryTwoSeconds) {
  auto id = cron_->AddFunc("*/2 * * * *", [] {});
  ASSERT_TRUE(id);
  Start();
  EXPECT_EQ(DueTimes(*id, 6),
            (std::vector<std::string>{Text(At("2026-12-16 10:00:00")), Text(At("2026-12-16 10:00:02")),
                                      Text(At("2026-12-16 10:00:04"))}));
}

// Moves just before and onto each expected due time: due on the second, not before.
void expect_due_at(Scheduler& cron, FakeClock& clock, platform::cron::EntryID id,
                   const std::vector<const char*>& times) {
  for (const char* when : times) {
    SCOPED_TRACE(when);
    clock.Set(At(when) - 1s);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    auto e = cron.Entry(id);
    ASSERT_TRUE(e && e->next);
    EXPECT_EQ(Text(e->next), Text(At(when)));
    EXPECT_NE(e->prev, At(when));
    clock.Set(At(when));
    ASSERT_TRUE(clock.WaitForSleepers(1));
    e = cron.Entry(id);
    ASSERT_TRUE(e && e->prev);
    EXPECT_EQ(Text(e->prev), Text(At(when)));
  }
}

TEST_F(FakeTime, TenMinutesHoursAndWeekdays) {
  auto ten = cron_->AddFunc("0 */10 * * * *", [] {});
  auto hourly = cron_->AddFunc("0 */3600 * * * *", [] {});
  auto weekdays = cron_->AddFunc("0 30 9 * * mon-fri", [] {});
  auto every = cron_->AddFunc("@every 90s", [] {});
  ASSERT_TRUE(ten && hourly && weekdays && every);
  Start();
  expect_due_at(*cron_, *clock_, *every, {"2026-12-16 10:01:29", "2026-12-16 10:02:59"});
  expect_due_at(*cron_, *clock_, *ten, {"2026-12-16 10:10:00", "2026-12-16 10:20:00"});
  expect_due_at(*cron_, *clock_, *hourly, {"2026-12-16 11:00:00", "2026-12-16 12:00:00"});
  expect_due_at(*cron_, *clock_, *weekdays, {"2026-12-17 09:30:00", "2026-12-18 09:30:00", "2026-12-21 09:30:00"});
}

TEST_F(FakeTime, AddAndRemoveWhileRunning) {
  Start();
  auto first = cron_->AddFunc("* * * * * *", [] {});
  auto second = cron_->AddFunc("* * * * * *", [] {});
  ASSERT_TRUE(first && second);
  EXPECT_GT(*first, 0);
  EXPECT_GT(*second, *first);
  Step(1s);
  EXPECT_EQ(cron_->Entry(*first)->prev, clock_->Now());
  cron_->Remove(*first);
  cron_->Remove(12345);  // no such entry: nothing happens
  Step(1s);
  EXPECT_FALSE(cron_->Entry(*first));
  EXPECT_EQ(cron_->Entry(*second)->prev, clock_->Now());
  // Ids are not reused.
  auto third = cron_->AddFunc("* * * * * *", [] {});
  ASSERT_TRUE(third);
  EXPECT_GT(*third, *second);
  EXPECT_EQ(cron_->Entries().size(), 2u);
}

TEST_F(FakeTime, ASlowRunDelaysNeitherTheLoopNorAnotherEntry) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> slow_started{0}, fast_runs{0};
  auto slow = cron_->AddFunc("* * * * * *", [&, released] {
    ++slow_started;
    released.wait();
  });
  auto fast = cron_->AddFunc("* * * * * *", [&] { ++fast_runs; });
  ASSERT_TRUE(slow && fast);
  Start();
  for (int i = 0; i < 3; ++i) Step(1s);
  testsupport::WaitUntil([&] { return fast_runs >= 3 && slow_started >= 3; }, 10s, 2ms);
  // The slow entry's runs overlap; the fast one ran every second meanwhile.
  EXPECT_EQ(slow_started, 3);
  EXPECT_EQ(fast_runs, 3);
  release.set_value();
}

TEST_F(FakeTime, AThrowingRunChangesNothingElse) {
  std::atomic<int> runs{0};
  auto id = cron_->AddFunc("* * * * * *", [&] {
    ++runs;
    throw std::runtime_error("boom");
  });
  ASSERT_TRUE(id);
  Start();
  Step(1s);
  Step(1s);
  testsupport::WaitUntil([&] { return runs >= 2; }, 10s, 2ms);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(cron_->Entry(*id));
}

TEST_F(FakeTime, EntriesAddedBeforeStartCountFromTheStart) {
  auto id = cron_->AddFunc("@every 10s", [] {});
  ASSERT_TRUE(id);
  EXPECT_FALSE(cron_->Entry(*id)->next);
  clock_->Advance(100s);
  Start();
  EXPECT_EQ(cron_->Entry(*id)->next, clock_->Now() + 10s);
}

TEST_F(FakeTime, StopEndsTheLoopAndWakesSleepingRuns) {
  std::atomic<bool> woke{false};
  auto stop = cron_->StopToken();
  auto clock = clock_;
  auto id = cron_->AddFunc("* * * * * *", [&, stop, clock] { woke = !clock->SleepFor(1h, stop); });
  ASSERT_TRUE(id);
  Start();
  clock_->Advance(1s);
  ASSERT_TRUE(clock_->WaitForSleepers(2));  // the loop and the sleeping run
  // A run that was not woken would hold Stop for the whole grace.
  const auto t0 = std::chrono::steady_clock::now();
  cron_->Stop(60s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  EXPECT_TRUE(woke);
  EXPECT_TRUE(stop.stop_requested());
  // A stopped scheduler does not start again.
  cron_->Start();
  clock_->Advance(1s);
  EXPECT_FALSE(clock_->WaitForSleepers(1, 50ms));
}

// A process may exit right after Stop: by then no run thread may still be
// tearing down (its captures, its thread-locals), also when an earlier Stop
// gave the runs no time at all.
TEST_F(FakeTime, StopReturnsOnceTheRunThreadsHaveEnded) {
  static std::atomic<int> torn_down{0};
  struct AtThreadExit {
    ~AtThreadExit() {
      std::this_thread::sleep_for(100ms);  // a slow teardown, which Stop must outwait
      ++torn_down;
    }
  };
  const int before = torn_down;
  auto stop = cron_->StopToken();
  auto clock = clock_;
  ASSERT_TRUE(cron_->AddFunc("* * * * * *", [stop, clock] {
    thread_local AtThreadExit at_exit;
    (void)at_exit;
    (void)clock->SleepFor(1h, stop);
  }));
  Start();
  clock_->Advance(1s);
  ASSERT_TRUE(clock_->WaitForSleepers(2));  // the loop and the sleeping run
  cron_->Stop(0ms);
  cron_->Stop(60s);
  EXPECT_EQ(torn_down, before + 1);
}

// A run that starts late (here the clock jumps past its second) is still
// told the second it was due, so that processes agree on which run it is.
TEST_F(FakeTime, ATimedRunIsToldTheTimeItWasDue) {
  std::mutex mu;
  std::vector<std::string> told;
  auto id = cron_->AddTimedFunc("*/10 * * * * *", [&](const platform::cron::RunContext& run) {
    std::lock_guard lock(mu);
    told.push_back(Text(run.due));
  });
  ASSERT_TRUE(id);
  auto told_at_least = [&](std::size_t n) {
    return testsupport::WaitUntil(
        [&] {
          std::lock_guard lock(mu);
          return told.size() >= n;
        },
        5s, 2ms);
  };
  Start();
  // Each run has a thread of its own: the second step waits for the first
  // run, so that the order told is the order of the fire times.
  Step(3s);  // 10:00:02, one run due at 10:00:00
  ASSERT_TRUE(told_at_least(1));
  Step(10s);  // 10:00:12, one run due at 10:00:10
  ASSERT_TRUE(told_at_least(2));
  std::lock_guard lock(mu);
  EXPECT_EQ(told, (std::vector<std::string>{Text(At("2026-12-16 10:00:00")), Text(At("2026-12-16 10:00:10"))}));
}

// Removing an entry stops its runs in flight (and only its own): a run
// asleep on its token wakes, while a run of another entry sleeps on.
TEST_F(FakeTime, RemoveStopsTheRunsOfThatEntryOnly) {
  auto clock = clock_;
  std::atomic<int> woke_removed{0}, woke_kept{0};
  auto sleeper = [clock](std::atomic<int>& woke) {
    return [clock, &woke](const platform::cron::RunContext& run) {
      if (!clock->SleepFor(1h, run.stop)) ++woke;
    };
  };
  auto removed = cron_->AddTimedFunc("* * * * * *", sleeper(woke_removed), {.tag = 7});
  auto kept = cron_->AddTimedFunc("0 0 10 * * *", sleeper(woke_kept), {.tag = 8});
  ASSERT_TRUE(removed && kept);
  EXPECT_EQ(cron_->Entry(*removed)->tag, 7);
  EXPECT_EQ(cron_->Entry(*kept)->tag, 8);
  Start();
  clock_->Advance(1s);                      // 10:00:00: one run of each
  ASSERT_TRUE(clock_->WaitForSleepers(3));  // the loop and the two runs
  cron_->Remove(*removed);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return woke_removed == 1; }, 10s, 2ms));
  ASSERT_TRUE(clock_->WaitForSleepers(2));
  EXPECT_EQ(woke_kept, 0);
  cron_->Stop(60s);
  EXPECT_EQ(woke_kept, 1);
}

// A bound on an entry's runs in flight: due times that find the bound
// reached are skipped, and runs start again once one has ended.
TEST_F(FakeTime, AnEntrysRunsInFlightAreBounded) {
  struct Case {
    std::size_t max_runs;
    int started;  // after five due seconds whose runs never end by themselves
  };
  for (const Case& c : {Case{2, 2}, Case{0, 5}}) {
    Begin("2026-12-16 09:59:59");
    std::atomic<int> started{0};
    std::stop_source release;
    auto id = cron_->AddTimedFunc("* * * * * *",
                                  [&](const platform::cron::RunContext&) {
                                    ++started;
                                    std::stop_token token = release.get_token();
                                    std::mutex mu;
                                    std::condition_variable_any cv;
                                    std::unique_lock lock(mu);
                                    cv.wait(lock, token, [] { return false; });
                                  },
                                  {.max_runs = c.max_runs});
    ASSERT_TRUE(id);
    Start();
    for (int i = 0; i < 5; ++i) {
      Step(1s);
      testsupport::WaitUntil([&] { return started >= std::min(i + 1, c.started); }, 10s, 2ms);
    }
    // Every step has settled, so the loop has started all it was going to;
    // this is time for a run started past the bound to count itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(started, c.started) << "bound " << c.max_runs;
    release.request_stop();  // the runs end
    if (c.max_runs > 0) {
      // The run threads count themselves out after their runs return, at a
      // moment the test cannot see: a due time after that starts a run.
      EXPECT_TRUE(testsupport::WaitUntil(
          [&] {
            Step(1s);
            return started > c.started;
          },
          10s, 10ms))
          << "no run after the others ended";
    }
    cron_->Stop(60s);
  }
}

TEST_F(FakeTime, RefusedExpressionAddsNothing) {
  auto id = cron_->AddFunc("0 0 0 0 0 0 0", [] {});
  ASSERT_FALSE(id);
  EXPECT_NE(id.error().text.find("found 7"), std::string::npos);
  EXPECT_TRUE(cron_->Entries().empty());
}

TEST(FakeClockSleep, SleepsThroughTheFakeClock) {
  auto clock = std::make_shared<FakeClock>(At("2026-12-16 10:00:00"));
  std::stop_source stop;
  auto slept = std::async(std::launch::async, [&] { return clock->SleepFor(5s, stop.get_token()); });
  ASSERT_TRUE(clock->WaitForSleepers(1));
  clock->Advance(4s);
  ASSERT_TRUE(clock->WaitForSleepers(1));  // still asleep at 4 s
  clock->Advance(1s);
  EXPECT_TRUE(slept.get());
}

TEST(SystemClockScheduler, RunsEverySecond) {
  Scheduler cron;
  std::atomic<int> runs{0};
  ASSERT_TRUE(cron.AddFunc("* * * * * *", [&] { ++runs; }));
  cron.Start();
  testsupport::WaitUntil([&] { return runs >= 2; }, 10s);
  EXPECT_GE(runs, 2);
  cron.Stop();
}

}  // namespace
