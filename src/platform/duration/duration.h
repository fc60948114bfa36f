// Durations in the compact text form operators write in settings and read
// in log lines: a sign, then numbers with units, largest first ("1h30m",
// "1.5s", "250ms", "12.5µs").
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform::duration {

// Reads an optional sign followed by one or more numbers (a fraction
// allowed), each with a unit: "ns", "us", "µs" (either micro sign), "ms",
// "s", "m" or "h". "0" alone needs no unit. Fails on anything else and on
// a value beyond the range of signed 64-bit nanoseconds.
Result<std::chrono::nanoseconds> Parse(std::string_view text);

// The shortest form with units: under one second a single unit with a
// fraction ("250ms", "1.5ms", "12.5µs", "800ns"); from one second on hours,
// minutes and seconds, the larger units only when not zero ("1.5s",
// "1m30s", "1h0m0s"); zero is "0s".
std::string Format(std::chrono::nanoseconds d);

}  // namespace platform::duration
