#include "platform/memory/memory.h"

#include <malloc.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform::memory {

namespace {

class Releaser {
 public:
  void Ask() {
    {
      std::lock_guard lock(mu_);
      asked_ = true;
      if (!thread_.joinable()) {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
        // A name of its own: it would carry the name of whichever thread
        // asked first (an I/O thread's, a worker's), and be counted as one.
        pthread_setname_np(thread_.native_handle(), "memory-release");
      }
    }
    wake_.notify_one();
  }

 private:
  void run(std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (wake_.wait(lock, stop, [this] { return asked_; })) {
      // The asker lets go of its memory just after it asks (the last
      // owner of a request's memory may be the one asking): a moment's
      // wait lets those frees, and the asks of requests that end together,
      // come first.
      wake_.wait_for(lock, stop, kSettle, [] { return false; });
      if (stop.stop_requested()) return;
      asked_ = false;
      lock.unlock();
      malloc_trim(0);
      lock.lock();
    }
  }

  static constexpr std::chrono::milliseconds kSettle{100};

  std::mutex mu_;
  std::condition_variable_any wake_;
  bool asked_ = false;
  // Last: stopped and joined before the members it uses go.
  std::jthread thread_;
};

}  // namespace

void ReleaseFreed() {
  // One for the process, as the allocator it hands memory back from is.
  static Releaser releaser;
  releaser.Ask();
}

}  // namespace platform::memory
