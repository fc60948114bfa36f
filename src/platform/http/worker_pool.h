// The threads that run handlers (and whatever else may block): a fixed
// number, started at once, taking work in the order it was posted.
//
// Idle workers wait in one epoll set, which holds the posted work's
// signal and the connections parked between requests (Park): the worker
// that a client's next request wakes serves it, with no I/O thread woken
// on the way. The kernel wakes the waiter that came last, so a trickle of
// requests keeps running on one thread whose stack and caches are warm.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::http {

// The name the workers carry (top -H, /proc/<pid>/task/*/comm).
inline constexpr char kWorkerThreadName[] = "http-worker";

// A connection waiting for its client with no I/O thread involved.
class Parked {
 public:
  // On the worker the client's bytes (or its end) woke.
  virtual void Readable() = 0;

 protected:
  ~Parked() = default;
};

class WorkerPool {
 public:
  using Work = std::move_only_function<void()>;

  explicit WorkerPool(unsigned threads);
  // Joins.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work` on a worker. A failure it raises is logged and ends only
  // that work. Work posted after Join is dropped.
  void Post(Work work);
  // Wakes one worker, once, for `who` when the socket `fd` can be read (or
  // is closed). `again`: the socket was parked here before. False when the
  // system refused; `who` is then still the caller's.
  bool Park(int fd, Parked& who, bool again);
  // Whether posted work waits for a worker: a connection parked now
  // might find none free for its next request.
  bool Queued() const { return queued_.load(std::memory_order_relaxed) > 0; }
  // Runs the work posted so far, then ends the threads. A connection still
  // parked stays so: its owner ends it.
  void Join();

 private:
  void run();
  void signal();
  bool take(Work& work, bool& more);
  // Queues the wakes a worker took beyond its first, ahead of posted work.
  void pass_on(Parked* const* who, std::size_t n);

  int epoll_ = -1;
  int posted_ = -1;   // written once for each task posted
  int stopped_ = -1;  // set once by Join, never read: wakes every worker
  std::mutex mu_;
  std::deque<Work> queue_;
  std::atomic<std::size_t> queued_{0};  // queue_.size(), read without the lock
  std::atomic<unsigned> waiting_{0};    // workers in (or about to enter) the wait
  bool joining_ = false;
  bool joined_ = false;  // every worker has left
  std::vector<std::thread> threads_;
};

}  // namespace platform::http
