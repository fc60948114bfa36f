#include "platform/captcha/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform::captcha {

Result<void> SystemRandom::Fill(std::span<uint64_t> words) {
  auto* at = reinterpret_cast<unsigned char*>(words.data());
  std::size_t left = words.size_bytes();
  while (left > 0) {
    ssize_t n = getrandom(at, left, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("getrandom: ") + std::strerror(errno));
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

uint64_t Words::next() {
  // The callers count their words before drawing; running out is a fault
  // in this folder, not something a request can cause.
  if (next_ >= words_.size()) throw std::logic_error("captcha: random words used up");
  return words_[next_++];
}

uint32_t Words::Below(uint32_t n) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<uint32_t>((static_cast<Wide>(next()) * n) >> 64);
}

double Words::Between(double lo, double hi) {
  // The top 53 bits give every double of [0, 1) a step of 2^-53.
  const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
  return lo + (hi - lo) * unit;
}

}  // namespace platform::captcha
