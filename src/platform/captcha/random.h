// Randomness for captchas: answers and ids must not be guessable, so they
// come from the operating system's random source, never from a generator
// seeded by the clock.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/result/result.h"

namespace platform::captcha {

class Random {
 public:
  virtual ~Random() = default;
  // Fills every word; the error is the cause text.
  virtual Result<void> Fill(std::span<uint64_t> words) = 0;
};

// getrandom(2): blocks only until the kernel's pool is first seeded.
class SystemRandom final : public Random {
 public:
  Result<void> Fill(std::span<uint64_t> words) override;
};

// Hands out words drawn in one batch. Every captcha needs a fixed number of
// them, so one Fill covers a whole captcha and a failure of the source is
// seen once, before anything is drawn.
class Words {
 public:
  explicit Words(std::span<const uint64_t> words) : words_(words) {}
  // Uniform in [0, n) by multiply-and-shift: the bias is below n / 2^64.
  uint32_t Below(uint32_t n);
  // Uniform in [lo, hi).
  double Between(double lo, double hi);
  std::size_t Used() const { return next_; }

 private:
  uint64_t next();
  std::span<const uint64_t> words_;
  std::size_t next_ = 0;
};

}  // namespace platform::captcha
