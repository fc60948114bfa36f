/*
 * Implements waiting against real time and against a time set by hand. The wall clock leaves the
 * wait to the condition variable, while the fake clock polls and keeps a list of its waiters, so
 * that a test can tell when they have noticed a move. SleepFor is built on either one through Now
 * and WaitUntil.
 */
#include "platform/cron/clock.h"

#include <algorithm>

namespace platform::cron {

bool Clock::SleepFor(std::chrono::nanoseconds d, std::stop_token stop) {
  // The deadline is fixed once, so early returns from WaitUntil do not lengthen the sleep.
  const TimePoint until = Now() + std::chrono::duration_cast<TimePoint::duration>(d);
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  while (!stop.stop_requested() && Now() < until) WaitUntil(lock, cv, until, stop, [] { return false; });
  // A stop wins even if the time has run out as well.
  return !stop.stop_requested();
}

namespace {

class Wall final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }
  // An absolute wall-clock deadline: a change of the system time moves the
  // wake-up with it.
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, std::optional<TimePoint> deadline,
                 std::stop_token stop, const std::function<bool()>& wake) override {
    if (deadline)
      cv.wait_until(lock, stop, *deadline, wake);
    else
      cv.wait(lock, stop, wake);
  }
};

// How often a waiter on the fake clock looks at it again.
constexpr std::chrono::milliseconds kFakePoll{2};

}  // namespace

std::shared_ptr<Clock> SystemClock() {
  static const std::shared_ptr<Clock> wall = std::make_shared<Wall>();
  return wall;
}

FakeClock::FakeClock(TimePoint start) : now_(start) {}

TimePoint FakeClock::Now() const {
  std::lock_guard g(mu_);
  return now_;
}

void FakeClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                          std::optional<TimePoint> deadline, std::stop_token stop, const std::function<bool()>& wake) {
  std::list<Sleeper>::iterator me;
  {
    std::lock_guard g(mu_);
    // List iterators stay valid while other waiters come and go, so each waiter can update and
    // erase its own entry.
    me = sleepers_.emplace(sleepers_.end());
  }
  // Evaluated with `lock` held; records whether this waiter goes back to sleep.
  auto done = [&] {
    // `wake` runs before mu_ is taken, so it may call Now() on this clock without deadlocking. The
    // lock order is the caller's lock first, then mu_.
    const bool woken = wake();
    std::lock_guard g(mu_);
    const bool due = woken || (deadline && now_ >= *deadline);
    me->asleep = !due;
    me->seen = now_;
    settled_.notify_all();
    return due;
  };
  // Each poll that times out runs `done` again, which is how a moved clock gets noticed without a
  // notification.
  while (!cv.wait_for(lock, stop, kFakePoll, done) && !stop.stop_requested()) {
  }
  std::lock_guard g(mu_);
  sleepers_.erase(me);
  settled_.notify_all();
}

void FakeClock::Set(TimePoint t) {
  std::lock_guard g(mu_);
  // Nobody is woken here; waiters see the new time at their next poll.
  now_ = t;
}

void FakeClock::Advance(std::chrono::nanoseconds d) {
  std::lock_guard g(mu_);
  now_ += std::chrono::duration_cast<TimePoint::duration>(d);
}

bool FakeClock::WaitForSleepers(std::size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return settled_.wait_for(lock, limit, [&] {
    // A waiter whose `seen` is older than now_ went to sleep before the last move and may be due,
    // so it does not count yet.
    return static_cast<std::size_t>(std::count_if(sleepers_.begin(), sleepers_.end(),
                                                  [&](const Sleeper& s) { return s.asleep && s.seen == now_; })) >= n;
  });
}

}  // namespace platform::cron
