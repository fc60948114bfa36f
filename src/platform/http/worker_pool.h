// The threads that run handlers (and whatever else may block): a fixed
// number, started at once, taking work in the order it was posted.
//
// An idle worker that was busy last is the one woken: a trickle of requests
// keeps running on one thread whose stack and caches are warm, where a pool
// that wakes its longest sleeper would pass each request to the next cold
// thread of many.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::http {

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
  // Runs the work posted so far, then ends the threads.
  void Join();

 private:
  struct Worker {
    std::condition_variable wake;
    Work work;  // handed over by Post to this worker while it was idle
    std::thread thread;
  };
  void run(Worker& self);

  std::mutex mu_;
  std::deque<Work> queue_;     // posted while no worker was idle
  std::vector<Worker*> idle_;  // the last one idled at the back
  bool joining_ = false;
  bool joined_ = false;  // every worker has left
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace platform::http
