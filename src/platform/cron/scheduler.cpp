#include "platform/cron/scheduler.h"

#include <exception>

#include "platform/log/log.h"

namespace platform::cron {

Scheduler::Scheduler(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

// Runs own what they use, so they need not be waited for here.
Scheduler::~Scheduler() { Stop(std::chrono::milliseconds(0)); }

std::expected<EntryID, std::string> Scheduler::AddFunc(std::string_view spec, std::function<void()> run) {
  auto schedule = Parse(spec);
  if (!schedule) return std::unexpected(schedule.error());
  return Add(std::move(*schedule), std::move(run));
}

std::expected<EntryID, std::string> Scheduler::AddJob(std::string_view spec, std::shared_ptr<Job> job) {
  return AddFunc(spec, [job = std::move(job)] { job->Run(); });
}

EntryID Scheduler::Add(Schedule schedule, std::function<void()> run) {
  std::lock_guard lock(mu_);
  const EntryID id = ++last_id_;
  Item& item = entries_[id];
  item.schedule = std::move(schedule);
  item.run = std::move(run);
  if (running_) {
    item.next = item.schedule.Next(clock_->Now());
    changed_ = true;
    changed_cv_.notify_all();
  }
  return id;
}

void Scheduler::Remove(EntryID id) {
  std::lock_guard lock(mu_);
  if (entries_.erase(id) == 0) return;
  changed_ = true;
  changed_cv_.notify_all();
}

void Scheduler::Start() {
  std::lock_guard lock(mu_);
  if (running_ || stop_.stop_requested()) return;
  running_ = true;
  const TimePoint now = clock_->Now();
  for (auto& [id, item] : entries_) item.next = item.schedule.Next(now);
  loop_ = std::thread([this] { loop(); });
}

void Scheduler::Stop(std::chrono::milliseconds grace) {
  stop_.request_stop();
  {
    std::lock_guard lock(mu_);
    changed_cv_.notify_all();
  }
  if (loop_.joinable() && loop_.get_id() != std::this_thread::get_id()) loop_.join();
  std::unique_lock lock(runs_->mu);
  runs_->done.wait_for(lock, grace, [&] { return runs_->active == 0; });
}

void Scheduler::loop() {
  const std::stop_token stop = stop_.get_token();
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    const TimePoint now = clock_->Now();
    std::optional<TimePoint> earliest;
    for (auto& [id, item] : entries_) {
      if (item.next && *item.next <= now) {
        item.prev = item.next;
        item.next = item.schedule.Next(now);
        launch(item.run);
      }
      if (item.next && (!earliest || *item.next < *earliest)) earliest = item.next;
    }
    changed_ = false;
    clock_->WaitUntil(lock, changed_cv_, earliest, stop, [this] { return changed_; });
  }
}

void Scheduler::launch(const std::function<void()>& run) {
  {
    std::lock_guard g(runs_->mu);
    ++runs_->active;
  }
  auto finish = [runs = runs_] {
    std::lock_guard g(runs->mu);
    --runs->active;
    runs->done.notify_all();
  };
  try {
    std::thread([run, finish] {
      try {
        run();
      } catch (const std::exception& e) {
        platform::log::Default().Error(std::string("cron: a run failed: ") + e.what());
      } catch (...) {
        platform::log::Default().Error("cron: a run failed");
      }
      finish();
    }).detach();
  } catch (const std::exception& e) {
    // No thread to be had: this run is skipped, the entry stays.
    finish();
    platform::log::Default().Error(std::string("cron: cannot start a run: ") + e.what());
  }
}

std::vector<EntryInfo> Scheduler::Entries() const {
  std::lock_guard lock(mu_);
  std::vector<EntryInfo> out;
  out.reserve(entries_.size());
  for (const auto& [id, item] : entries_) out.push_back({id, item.next, item.prev});
  return out;
}

std::optional<EntryInfo> Scheduler::Entry(EntryID id) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return EntryInfo{id, it->second.next, it->second.prev};
}

}  // namespace platform::cron
