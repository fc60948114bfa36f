#include "platform/uuid/uuid.h"

#include <pthread.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace platform::uuid {

namespace {

// Every request may take an id: the kernel's random bytes are drawn a block
// at a time (one system call for 256 ids) rather than through the library
// call, which asks for the process and user ids and the time on each id.
// A child process draws a block of its own: it never repeats its parent's.
// The count of forks is the process's, as a fork is: nothing hands it down.
std::atomic<unsigned> forks{0};
const int fork_watch = pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); });

class RandomBlock {
 public:
  // 16 random bytes, or false when the kernel gives none.
  bool Take(unsigned char* out) {
    const unsigned generation = forks.load(std::memory_order_relaxed);
    if (used_ == sizeof(bytes_) || generation != generation_) {
      if (!refill()) return false;
      generation_ = generation;
    }
    std::memcpy(out, bytes_ + used_, 16);
    std::memset(bytes_ + used_, 0, 16);  // an id handed out is not kept
    used_ += 16;
    return true;
  }

 private:
  bool refill() {
    for (std::size_t got = 0; got < sizeof(bytes_);) {
      const ssize_t n = getrandom(bytes_ + got, sizeof(bytes_) - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return true;
  }

  unsigned char bytes_[4096];
  std::size_t used_ = sizeof(bytes_);
  unsigned generation_ = 0;
};

}  // namespace

std::string NewRandom() {
  (void)fork_watch;
  thread_local RandomBlock block;
  uuid_t id;
  if (block.Take(id)) {
    id[6] = static_cast<unsigned char>((id[6] & 0x0f) | 0x40);  // version 4
    id[8] = static_cast<unsigned char>((id[8] & 0x3f) | 0x80);  // RFC 4122 variant
  } else {
    uuid_generate_random(id);
  }
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

}  // namespace platform::uuid
