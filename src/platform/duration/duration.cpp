#include "platform/duration/duration.h"

#include <cstdint>
#include <limits>

namespace platform::duration {

namespace {

struct Unit {
  std::string_view name;
  uint64_t nanos;
};

// Longer names first where one is a prefix of another ("ms" before "m").
constexpr Unit kUnits[] = {
    {"ns", 1},         {"us", 1000},      {"\u00b5s", 1000},  // micro sign
    {"\u03bcs", 1000},                                        // Greek small mu
    {"ms", 1000000},   {"s", 1000000000}, {"m", 60ull * 1000000000}, {"h", 3600ull * 1000000000},
};

constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::unexpected<Error> invalid(std::string_view text) {
  return Fault("invalid duration \"" + std::string(text) + "\"");
}

// The unit at the front of `rest`, or null.
const Unit* unit_at(std::string_view rest) {
  const Unit* best = nullptr;
  for (const Unit& u : kUnits)
    if (rest.substr(0, u.name.size()) == u.name && (!best || u.name.size() > best->name.size())) best = &u;
  return best;
}

}  // namespace

Result<std::chrono::nanoseconds> Parse(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return invalid(text);

  uint64_t total = 0;
  while (!s.empty()) {
    // Whole part.
    uint64_t whole = 0;
    size_t i = 0;
    bool whole_overflow = false;
    for (; i < s.size() && is_digit(s[i]); ++i) {
      if (whole > (kLimit - (s[i] - '0')) / 10)
        whole_overflow = true;
      else
        whole = whole * 10 + (s[i] - '0');
    }
    const bool has_whole = i > 0;
    // Fraction, kept as digits over a power of ten (digits past 18 add nothing measurable).
    uint64_t frac = 0, scale = 1;
    bool has_frac = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      for (; i < s.size() && is_digit(s[i]); ++i) {
        has_frac = true;
        if (scale < 1000000000000000000ull) {
          frac = frac * 10 + (s[i] - '0');
          scale *= 10;
        }
      }
    }
    if (!has_whole && !has_frac) return invalid(text);
    if (whole_overflow) return invalid(text);
    s.remove_prefix(i);

    const Unit* unit = unit_at(s);
    if (!unit) return invalid(text);
    s.remove_prefix(unit->name.size());

    if (whole > kLimit / unit->nanos) return invalid(text);
    uint64_t part = whole * unit->nanos;
    if (frac > 0) {
      // frac/scale of a unit, without overflowing: unit->nanos <= 3.6e12 and
      // frac < scale <= 1e18, so split the multiplication.
      const long double f =
          static_cast<long double>(frac) * static_cast<long double>(unit->nanos) / static_cast<long double>(scale);
      if (f > static_cast<long double>(kLimit - part)) return invalid(text);
      part += static_cast<uint64_t>(f);
    }
    if (part > kLimit - total) return invalid(text);
    total += part;
  }
  const int64_t signed_total = static_cast<int64_t>(total);
  return std::chrono::nanoseconds(negative ? -signed_total : signed_total);
}

namespace {

// `v` / 10^prec with the fraction's trailing zeros (and an empty fraction's
// point) left out.
std::string with_fraction(uint64_t v, int prec) {
  uint64_t pow = 1;
  for (int i = 0; i < prec; ++i) pow *= 10;
  std::string out = std::to_string(v / pow);
  uint64_t frac = v % pow;
  if (frac == 0) return out;
  std::string digits = std::to_string(frac);
  digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return out + "." + digits;
}

}  // namespace

std::string Format(std::chrono::nanoseconds d) {
  const int64_t n = d.count();
  if (n == 0) return "0s";
  const bool negative = n < 0;
  // The magnitude of the most negative value still fits an unsigned 64-bit number.
  const uint64_t u = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string out;
  if (u < 1000) {
    out = std::to_string(u) + "ns";
  } else if (u < 1000000) {
    out = with_fraction(u, 3) + "\u00b5s";
  } else if (u < 1000000000) {
    out = with_fraction(u, 6) + "ms";
  } else {
    const uint64_t whole_seconds = u / 1000000000;
    const std::string seconds = with_fraction(whole_seconds % 60 * 1000000000 + u % 1000000000, 9) + "s";
    const uint64_t minutes = whole_seconds / 60;
    if (minutes == 0) {
      out = seconds;
    } else if (minutes < 60) {
      out = std::to_string(minutes) + "m" + seconds;
    } else {
      out = std::to_string(minutes / 60) + "h" + std::to_string(minutes % 60) + "m" + seconds;
    }
  }
  return negative ? "-" + out : out;
}

}  // namespace platform::duration
