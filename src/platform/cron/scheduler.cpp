/*
 * Runs callbacks at the times their schedules give. Start works out each entry's next due time and
 * spawns the loop thread, which launches whatever is due in threads of their own, then waits for
 * the earliest time left or a change to the entries. mu_ guards the entries and loop state,
 * runs_->mu the table of run threads; launch takes the second while holding the first, so taking
 * them in reverse could deadlock.
 */
#include "platform/cron/scheduler.h"

#include <exception>

#include "platform/log/log.h"

namespace platform::cron {

Scheduler::Scheduler(std::shared_ptr<Clock> clock, platform::log::Logger log)
    : clock_(std::move(clock)), log_(std::move(log)) {}

// Runs own what they use, so they need not be waited for here: the ones
// still going finish on their own.
Scheduler::~Scheduler() {
  Stop(std::chrono::milliseconds(0));
  std::lock_guard lock(runs_->mu);
  // Destroying a std::thread that is still joinable ends the process, so the runs that outlasted
  // Stop are detached first.
  for (auto& [id, thread] : runs_->threads) thread.detach();
  runs_->threads.clear();
}

Result<EntryID> Scheduler::AddFunc(std::string_view spec, std::function<void()> run) {
  return Parse(spec).transform([&](Schedule schedule) { return Add(std::move(schedule), std::move(run)); });
}

Result<EntryID> Scheduler::AddJob(std::string_view spec, std::shared_ptr<Job> job) {
  return AddFunc(spec, [job = std::move(job)] { job->Run(); });
}

Result<EntryID> Scheduler::AddTimedFunc(std::string_view spec, TimedRun run, EntryOptions options) {
  return Parse(spec).transform([&](Schedule schedule) { return add(std::move(schedule), std::move(run), options); });
}

EntryID Scheduler::Add(Schedule schedule, std::function<void()> run) {
  return add(std::move(schedule), [run = std::move(run)](const RunContext&) { run(); }, {});
}

EntryID Scheduler::add(Schedule schedule, TimedRun run, EntryOptions options) {
  std::lock_guard lock(mu_);
  const EntryID id = ++last_id_;
  Item& item = entries_[id];
  item.schedule = std::move(schedule);
  item.run = std::move(run);
  item.options = options;
  // Added after Stop: its runs, if any, are told to stop at once.
  if (stop_.stop_requested()) item.stop.request_stop();
  // Before Start, next stays empty; Start fills it for every entry.
  if (running_) {
    item.next = item.schedule.Next(clock_->Now());
    changed_ = true;
    changed_cv_.notify_all();
  }
  return id;
}

void Scheduler::Remove(EntryID id) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  // Runs in flight hold their own copies of the function, token and counter, so erasing the entry
  // leaves them intact.
  it->second.stop.request_stop();
  entries_.erase(it);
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
  {
    std::lock_guard lock(mu_);
    stop_.request_stop();
    for (auto& [id, item] : entries_) item.stop.request_stop();
    changed_cv_.notify_all();
  }
  if (loop_.joinable() && loop_.get_id() != std::this_thread::get_id()) loop_.join();
  std::unique_lock lock(runs_->mu);
  // Ids in ended also have a slot in threads, so equal sizes mean no run is left. A run that calls
  // Stop itself waits out the whole grace.
  runs_->done.wait_for(lock, grace, [&] { return runs_->ended.size() == runs_->threads.size(); });
  join_ended(lock);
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
        // Counted from now, not from prev, so missed times collapse into one run: with a run due
        // every 10 seconds, a loop waking at :35 for :10 launches once and goes on at :40.
        item.next = item.schedule.Next(now);
        launch(id, item, *item.prev);
      }
      if (item.next && (!earliest || *item.next < *earliest)) earliest = item.next;
    }
    // mu_ stays held from the scan to the wait, so a change is either in earliest already or sets
    // changed_ afterwards.
    changed_ = false;
    clock_->WaitUntil(lock, changed_cv_, earliest, stop, [this] { return changed_; });
  }
}

void Scheduler::launch(EntryID entry, const Item& item, TimePoint due) {
  const std::size_t limit = item.options.max_runs;
  // With max_runs 1, a 25-second run started at :00 makes :10 and :20 skip; :30 starts again.
  if (limit > 0 && item.running->load() >= limit) {
    log_.Warn("cron: entry " + std::to_string(entry) + " skips a run: " + std::to_string(limit) +
              " of its runs are still going");
    return;
  }
  std::unique_lock lock(runs_->mu);
  join_ended(lock);
  const uint64_t id = ++runs_->last_id;
  // Counted before the thread exists: a quick run could otherwise decrement first and wrap the
  // unsigned count round.
  ++*item.running;
  try {
    // The slot first: a thread already started must never fail to find one.
    std::thread& slot = runs_->threads[id];
    // runs_->mu is held across this assignment, so a run cannot list itself as ended before its
    // slot holds the thread.
    slot = std::thread([run = item.run, context = RunContext{due, item.stop.get_token()}, running = item.running, id,
                        runs = runs_, log = log_] {
      try {
        run(context);
      } catch (const std::exception& e) {
        log.Error(std::string("cron: a run failed: ") + e.what());
      } catch (...) {
        log.Error("cron: a run failed");
      }
      --*running;
      std::lock_guard g(runs->mu);
      runs->ended.push_back(id);
      runs->done.notify_all();
    });
  } catch (const std::exception& e) {
    // No thread to be had: this run is skipped, the entry stays.
    --*item.running;
    // A slot left behind would never be matched in ended, and Stop would wait its full grace.
    runs_->threads.erase(id);
    lock.unlock();
    log_.Error(std::string("cron: cannot start a run: ") + e.what());
  }
}

// A thread whose run is over only has its exit left, so joining it is quick;
// it is done outside the lock all the same.
void Scheduler::join_ended(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> over;
  for (const uint64_t id : runs_->ended) {
    auto it = runs_->threads.find(id);
    if (it == runs_->threads.end()) continue;  // detached by the destructor
    // Moved out under the lock, so no other caller can join the same thread.
    over.push_back(std::move(it->second));
    runs_->threads.erase(it);
  }
  runs_->ended.clear();
  lock.unlock();
  for (auto& thread : over) thread.join();
  lock.lock();
}

std::vector<EntryInfo> Scheduler::Entries() const {
  std::lock_guard lock(mu_);
  std::vector<EntryInfo> out;
  out.reserve(entries_.size());
  // The map's order lists entries by ascending id, which is the order they were added.
  for (const auto& [id, item] : entries_) out.push_back({id, item.options.tag, item.next, item.prev});
  return out;
}

std::optional<EntryInfo> Scheduler::Entry(EntryID id) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return EntryInfo{id, it->second.options.tag, it->second.next, it->second.prev};
}

}  // namespace platform::cron
