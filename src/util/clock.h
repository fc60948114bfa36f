// The wall clock that the game figures read: which day is today, which day
// a job counts, the update time of a stored figure. One process-wide clock,
// so that a test can stand the whole process at a chosen instant and every
// reader agrees on "today" (a day view computed across midnight must not
// mix two days).
#pragma once

#include <chrono>
#include <ctime>

namespace util::clock {

using TimePoint = std::chrono::system_clock::time_point;

// The fixed instant when one is set, else the system's time.
TimePoint Now();
// Now in whole Unix seconds, rounded down.
std::time_t NowSeconds();

// Stands the clock at `at` until Reset. For tests.
void Set(TimePoint at);
void Reset();

// Sets the clock for the life of the object.
class Fixed {
 public:
  explicit Fixed(TimePoint at) { Set(at); }
  ~Fixed() { Reset(); }
  Fixed(const Fixed&) = delete;
  Fixed& operator=(const Fixed&) = delete;
};

}  // namespace util::clock
