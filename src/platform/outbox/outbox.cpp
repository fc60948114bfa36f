#include "platform/outbox/outbox.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/log/log.h"

namespace platform::outbox {

Ticket::Ticket(Ticket&& other) noexcept
    : outbox_(std::exchange(other.outbox_, nullptr)), number_(other.number_), refused_(other.refused_) {}

Ticket& Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    give_up();
    outbox_ = std::exchange(other.outbox_, nullptr);
    number_ = other.number_;
    refused_ = other.refused_;
  }
  return *this;
}

Ticket::~Ticket() { give_up(); }

Handed Ticket::Fill(Work work) {
  if (!outbox_) return refused_;
  return std::exchange(outbox_, nullptr)->fill(number_, std::move(work));
}

void Ticket::give_up() {
  if (outbox_) std::exchange(outbox_, nullptr)->give_up(number_);
}

Outbox::Outbox(std::size_t capacity) : capacity_(capacity) {}

Outbox::~Outbox() { Stop(std::chrono::steady_clock::now()); }

Ticket Outbox::Reserve() {
  std::lock_guard lock(mu_);
  if (stopping_) return Ticket(Handed::kStopped);
  if (line_.size() >= capacity_) return Ticket(Handed::kFull);
  const std::uint64_t number = next_number_++;
  line_.emplace(number, std::nullopt);
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  return Ticket(this, number);
}

Handed Outbox::Hand(Work work) { return Reserve().Fill(std::move(work)); }

Handed Outbox::fill(std::uint64_t number, Work work) {
  std::lock_guard lock(mu_);
  const auto place = line_.find(number);
  // Gone only when Stop dropped it at its deadline.
  if (place == line_.end()) return Handed::kStopped;
  place->second = std::move(work);
  changed_.notify_all();
  return Handed::kQueued;
}

void Outbox::give_up(std::uint64_t number) {
  std::lock_guard lock(mu_);
  if (line_.erase(number) > 0) changed_.notify_all();
}

std::size_t Outbox::Waiting() const {
  std::lock_guard lock(mu_);
  return line_.size();
}

void Outbox::run(std::stop_token stop) {
  for (;;) {
    Work work;
    {
      std::unique_lock lock(mu_);
      // Never past the first place: an unfilled one is waited for until it
      // is filled or given up (or Stop's deadline passes).
      changed_.wait(lock, stop,
                    [&] { return (!line_.empty() && line_.begin()->second) || (stopping_ && line_.empty()); });
      // Nothing begins that the deadline would cut at once.
      if (line_.empty() || stop.stop_requested() || (stopping_ && std::chrono::steady_clock::now() >= deadline_)) break;
      work = std::move(*line_.begin()->second);
      line_.erase(line_.begin());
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
  deadline_ = deadline;
  changed_.notify_all();
  std::size_t dropped = 0;
  if (thread_.joinable()) {
    if (!changed_.wait_until(lock, deadline, [&] { return drained_; })) thread_.request_stop();
    // What the thread did not begin by the deadline.
    dropped = line_.size();
    line_.clear();
  }
  lock.unlock();
  if (thread_.joinable()) thread_.join();
  return dropped;
}

}  // namespace platform::outbox
