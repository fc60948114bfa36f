#include "platform/http/worker_pool.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "platform/log/log.h"

namespace platform::http {

WorkerPool::WorkerPool(unsigned threads) {
  // Every worker exists before any starts: run() reads the list.
  for (unsigned i = 0; i < std::max(1u, threads); ++i) workers_.push_back(std::make_unique<Worker>());
  for (auto& w : workers_) w->thread = std::thread([this, self = w.get()] { run(*self); });
}

WorkerPool::~WorkerPool() { Join(); }

void WorkerPool::Post(Work work) {
  std::unique_lock lock(mu_);
  if (joined_) return;
  if (idle_.empty()) {
    queue_.push_back(std::move(work));
    return;
  }
  Worker* w = idle_.back();
  idle_.pop_back();
  w->work = std::move(work);
  lock.unlock();
  w->wake.notify_one();
}

void WorkerPool::Join() {
  {
    std::lock_guard lock(mu_);
    if (joining_) return;
    joining_ = true;
    for (Worker* w : idle_) w->wake.notify_one();
  }
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
  std::deque<Work> late;
  {
    std::lock_guard lock(mu_);
    joined_ = true;
    late.swap(queue_);  // posted while the last workers left; dropped outside the lock
  }
}

void WorkerPool::run(Worker& self) {
  std::unique_lock lock(mu_);
  for (;;) {
    Work work;
    if (!queue_.empty()) {
      work = std::move(queue_.front());
      queue_.pop_front();
    } else if (joining_) {
      return;
    } else {
      idle_.push_back(&self);
      self.wake.wait(lock, [&] { return self.work || joining_; });
      if (!self.work) {
        // Joining, with no work handed over: it leaves the idle list itself.
        std::erase(idle_, &self);
        continue;
      }
      work = std::move(self.work);
      self.work = nullptr;
    }
    lock.unlock();
    try {
      work();
    } catch (const std::exception& e) {
      platform::log::Std(std::string("http: worker's task failed: ") + e.what());
    } catch (...) {
      platform::log::Std("http: worker's task failed");
    }
    // What the work held (a connection, a request) goes before the lock is taken.
    work = nullptr;
    lock.lock();
  }
}

}  // namespace platform::http
