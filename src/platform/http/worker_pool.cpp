#include "platform/http/worker_pool.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/log/log.h"

namespace platform::http {

namespace {

// The tags of the pool's own descriptors in its epoll set; a parked
// connection's tag is its Parked.
char posted_tag, stopped_tag;

void run_guarded(const char* what, auto&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    platform::log::Std(std::string("http: worker's ") + what + " failed: " + e.what());
  } catch (...) {
    platform::log::Std(std::string("http: worker's ") + what + " failed");
  }
}

void watch(int epoll, int fd, void* tag, std::uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.ptr = tag;
  if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) != 0)
    throw std::runtime_error(std::string("http: worker pool: epoll_ctl: ") + std::strerror(errno));
}

// Every write wakes a worker, whatever the count: it is never read (at a
// million tasks a second it would take ages to fill).
void add_one(int eventfd) {
  const std::uint64_t one = 1;
  while (::write(eventfd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  posted_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopped_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || posted_ < 0 || stopped_ < 0)
    throw std::runtime_error(std::string("http: worker pool: ") + std::strerror(errno));
  // Each signal of posted work is an edge that wakes one worker; the stop
  // stays set, so every worker sees it.
  watch(epoll_, posted_, &posted_tag, EPOLLIN | EPOLLET);
  watch(epoll_, stopped_, &stopped_tag, EPOLLIN);
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    threads_.emplace_back([this] { run(); });
    pthread_setname_np(threads_.back().native_handle(), kWorkerThreadName);
  }
}

WorkerPool::~WorkerPool() {
  Join();
  for (int fd : {epoll_, posted_, stopped_})
    if (fd >= 0) ::close(fd);
}

void WorkerPool::Post(Work work) {
  {
    std::lock_guard lock(mu_);
    if (joined_) return;
    queue_.push_back(std::move(work));
    queued_.store(queue_.size(), std::memory_order_relaxed);
  }
  signal();
}

void WorkerPool::signal() { add_one(posted_); }

bool WorkerPool::Park(int fd, Parked& who, bool again) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.ptr = &who;
  if (again && ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev) == 0) return true;
  return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void WorkerPool::Join() {
  {
    std::lock_guard lock(mu_);
    if (joining_) return;
    joining_ = true;
  }
  add_one(stopped_);
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  std::deque<Work> late;
  {
    std::lock_guard lock(mu_);
    joined_ = true;
    late.swap(queue_);  // posted while the last workers left; dropped outside the lock
  }
}

bool WorkerPool::take(Work& work, bool& more) {
  std::lock_guard lock(mu_);
  if (queue_.empty()) return false;
  work = std::move(queue_.front());
  queue_.pop_front();
  queued_.store(queue_.size(), std::memory_order_relaxed);
  more = !queue_.empty();
  return true;
}

void WorkerPool::pass_on(Parked* const* who, std::size_t n) {
  if (n == 0) return;
  {
    std::lock_guard lock(mu_);
    if (joined_) return;
    for (std::size_t i = n; i-- > 0;) queue_.push_front([p = who[i]] { p->Readable(); });
    queued_.store(queue_.size(), std::memory_order_relaxed);
  }
  signal();
}

void WorkerPool::run() {
  constexpr int kEvents = 16;
  std::array<epoll_event, kEvents> events{};
  std::array<Parked*, kEvents> ready{};
  for (;;) {
    // While another worker waits too, each wait takes one event: the kernel
    // gives the next ready connection to a waiter of its own, and a worker
    // that took two would have to wake another for the second, at the cost
    // of a signal and a spurious wake. With no other waiting (every worker
    // busy), a wait takes what is ready, and this worker serves it in turn.
    const int want = waiting_.fetch_add(1) > 0 ? 1 : kEvents;
    const int n = ::epoll_wait(epoll_, events.data(), want, -1);
    waiting_.fetch_sub(1);
    if (n < 0 && errno != EINTR) {
      platform::log::Std(std::string("http: worker pool: epoll_wait: ") + std::strerror(errno));
      return;
    }
    bool stop = false, posted = false;
    std::size_t parked = 0;
    for (int i = 0; i < n; ++i) {
      void* tag = events[static_cast<std::size_t>(i)].data.ptr;
      if (tag == &stopped_tag)
        stop = true;
      else if (tag == &posted_tag)
        posted = true;
      else
        ready[parked++] = static_cast<Parked*>(tag);
    }
    Work work;
    if (stop) {
      // What was posted before the stop still runs; a connection taken
      // with the stop stays parked, and its owner ends it.
      bool more = false;
      while (take(work, more)) {
        run_guarded("task", work);
        work = nullptr;
      }
      return;
    }
    if (parked > 0) {
      // A posted edge taken here goes on to another worker.
      if (posted) signal();
      for (std::size_t i = 0; i < parked; ++i) {
        // Once another worker waits, it takes what is left.
        if (i > 0 && waiting_.load() > 0) {
          pass_on(ready.data() + i, parked - i);
          break;
        }
        run_guarded("connection", [&] { ready[i]->Readable(); });
      }
      continue;
    }
    if (!posted) continue;
    // Signals that came together are one edge: the worker that takes a
    // task passes the rest on.
    bool more = false;
    if (!take(work, more)) continue;
    if (more) signal();
    run_guarded("task", work);
    // What the work held (a connection, a request) goes before the next wait.
    work = nullptr;
  }
}

}  // namespace platform::http
