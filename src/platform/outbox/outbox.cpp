#include "platform/outbox/outbox.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/log/log.h"

namespace platform::outbox {

Outbox::Outbox(std::size_t capacity) : capacity_(capacity) {}

Outbox::~Outbox() { Stop(std::chrono::steady_clock::now()); }

Handed Outbox::Hand(Work work) {
  std::lock_guard lock(mu_);
  if (stopping_) return Handed::kStopped;
  if (waiting_.size() >= capacity_) return Handed::kFull;
  waiting_.push_back(std::move(work));
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  changed_.notify_all();
  return Handed::kQueued;
}

std::size_t Outbox::Waiting() const {
  std::lock_guard lock(mu_);
  return waiting_.size();
}

void Outbox::run(std::stop_token stop) {
  for (;;) {
    Work work;
    {
      std::unique_lock lock(mu_);
      changed_.wait(lock, stop, [&] { return !waiting_.empty() || stopping_; });
      if (waiting_.empty() || stop.stop_requested()) break;
      work = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // A piece that throws costs itself only: the pieces behind it still run.
    try {
      work(stop);
    } catch (const std::exception& e) {
      platform::log::Std(std::string("outbox: a piece of work failed: ") + e.what());
    } catch (...) {
      platform::log::Std("outbox: a piece of work failed");
    }
  }
  std::lock_guard lock(mu_);
  drained_ = true;
  changed_.notify_all();
}

std::size_t Outbox::Stop(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  if (stopping_) return 0;
  stopping_ = true;
  changed_.notify_all();
  std::size_t dropped = 0;
  if (thread_.joinable()) {
    if (!changed_.wait_until(lock, deadline, [&] { return drained_; })) {
      dropped = waiting_.size();
      waiting_.clear();
      thread_.request_stop();
    }
  }
  lock.unlock();
  if (thread_.joinable()) thread_.join();
  return dropped;
}

}  // namespace platform::outbox
