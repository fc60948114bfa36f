// Where the scheduler and the jobs it runs take the time from and how they
// wait for it. The system clock is the wall clock; a fake clock stands
// still until a test moves it, so due times come deterministically.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace platform::cron {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;

  // Waits on `cv` (with `lock` held on entry and on return) until `wake()`
  // holds, `stop` is requested or the clock reaches `deadline` (no deadline:
  // wait for the other two). It may return early; callers check again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                         std::optional<TimePoint> deadline, std::stop_token stop,
                         const std::function<bool()>& wake) = 0;

  // Sleeps `d` of this clock's time; false when `stop` came first.
  bool SleepFor(std::chrono::nanoseconds d, std::stop_token stop);
};

// The wall clock, one for the process.
std::shared_ptr<Clock> SystemClock();

// A clock that moves only when told. Waiters poll it briefly in real time,
// so a move reaches them within milliseconds.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(TimePoint start);

  TimePoint Now() const override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, std::optional<TimePoint> deadline,
                 std::stop_token stop, const std::function<bool()>& wake) override;

  void Set(TimePoint t);
  void Advance(std::chrono::nanoseconds d);

  // Waits (real time, at most `limit`) until `n` waiters have looked at the
  // current time and gone back to sleep: after a move, the scheduler has
  // then started every run that the move made due.
  bool WaitForSleepers(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  struct Sleeper {
    bool asleep = false;
    TimePoint seen{};
  };
  mutable std::mutex mu_;
  std::condition_variable settled_;
  TimePoint now_;
  std::list<Sleeper> sleepers_;
};

}  // namespace platform::cron
