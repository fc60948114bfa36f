// Days as the console and the game records exchange them: day texts
// ("2024-03-09", compact "20240309") and instants of local midnight. Every
// helper cuts days in the process's local time zone (the system's, or the one
// TZ names), from midnight to midnight; the last instant of a day is 23:59:59.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/json/time.h"
#include "platform/result/result.h"

namespace util {

using platform::record::Time;

// "" for 0 (no time at all); else the local calendar day holding `curTime`.
std::string GetStrDate(uint32_t curTime);

// The local calendar day of the instant `unix_seconds`, moved by `days`
// calendar days (back when negative), as "2006-01-02": yesterday is
// GetDayText(now, -1) on every day, 23- and 25-hour days included.
std::string GetDayText(int64_t unix_seconds, int days = 0);

// Local midnight of the day that `d` names. `d` must be exactly four digits
// of year, "-", two of month, "-", two of a day that exists in that month;
// anything else fails with a text that quotes `d`.
platform::Result<Time> GetDateFromStr(std::string_view d);

// Local midnight of today by util::clock; the zero time should the clock be unreadable.
Time GetCurDate();

// Today in the compact form.
std::string GetCurDateString();

// 23:59:59 (no fraction) of the local calendar day of `t`.
Time GetDateEnd(const Time& t);

// The same local wall-clock time `days` calendar days later (earlier when
// negative): local midnight stays local midnight across a daylight-saving
// change, where adding 24 hours would not.
Time AddDays(const Time& t, int days);

// The text read as a signed 64-bit decimal (an optional sign, then digits
// only) and cut to its low 32 bits; 0 when it is no such number.
uint32_t Str2UInt32(std::string_view text);

}  // namespace util
