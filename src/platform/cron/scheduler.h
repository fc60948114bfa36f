// A cron scheduler with a seconds field.
//
//   Scheduler s;                                   // the wall clock
//   auto id = s.AddFunc("0 */10 * * * *", [] { ... });
//   s.Start();                                     // a loop in a thread of its own
//   s.Remove(*id);
//
// Entries can be added and removed from any thread, before and after
// Start. Each time an entry is due, its run starts in a thread of its own:
// a slow run delays neither the loop nor another entry, and runs of one
// entry may overlap. A run that throws is logged and changes nothing else.
// The scheduler joins the threads of its runs: once Stop has returned, no
// run that ended within the grace is still tearing down behind it.
// Entry ids are positive and never reused by the same scheduler.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cron/clock.h"
#include "platform/cron/schedule.h"
#include "platform/log/log.h"
#include "platform/result/result.h"

namespace platform::cron {

using EntryID = int64_t;

// Something the scheduler runs.
class Job {
 public:
  virtual ~Job() = default;
  virtual void Run() = 0;
};

// What an entry is added with beyond its expression and run.
struct EntryOptions {
  int64_t tag = 0;           // the caller's own mark, listed with the entry
  std::size_t max_runs = 0;  // runs in flight at once; 0: no bound
};

// What a run is told: the time it was due (the same for every process whose
// clock agrees, whenever the run actually starts), and a token requested
// once its entry is removed or the scheduler stops.
struct RunContext {
  TimePoint due;
  std::stop_token stop;
};

// An entry as the loop last left it.
struct EntryInfo {
  EntryID id = 0;
  int64_t tag = 0;
  std::optional<TimePoint> next;  // none: never due again (or not started yet)
  std::optional<TimePoint> prev;  // the due time of its last run
};

class Scheduler {
 public:
  // Its failures (a run that threw, a run skipped) go to `log`.
  explicit Scheduler(std::shared_ptr<Clock> clock = SystemClock(), platform::log::Logger log = {});
  ~Scheduler();  // Stop() without waiting for runs
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Adds an entry under an expression of the grammar of schedule.h; the
  // error is the parser's text.
  Result<EntryID> AddFunc(std::string_view spec, std::function<void()> run);
  Result<EntryID> AddJob(std::string_view spec, std::shared_ptr<Job> job);
  EntryID Add(Schedule schedule, std::function<void()> run);
  // A run told its due time and its stop token.
  using TimedRun = std::function<void(const RunContext& run)>;
  Result<EntryID> AddTimedFunc(std::string_view spec, TimedRun run, EntryOptions options = {});

  // Takes the entry out and requests the stop token of its runs in flight.
  // An id that no entry has changes nothing.
  void Remove(EntryID id);

  // Starts the loop; a second call does nothing.
  void Start();
  // Ends the loop and asks the runs in flight to stop (StopToken), then
  // waits up to `grace` (real time) for their threads to end and joins
  // them. Runs still going after that finish on their own. After Stop the
  // scheduler does not start again.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

  std::vector<EntryInfo> Entries() const;
  std::optional<EntryInfo> Entry(EntryID id) const;

  const std::shared_ptr<Clock>& GetClock() const { return clock_; }
  // Requested by Stop: long runs (waits, transfers) end early on it.
  std::stop_token StopToken() const { return stop_.get_token(); }

 private:
  struct Item {
    Schedule schedule;
    TimedRun run;
    EntryOptions options;
    std::optional<TimePoint> next, prev;
    std::stop_source stop;
    // Shared with the entry's run threads, which may outlive the entry.
    std::shared_ptr<std::atomic<std::size_t>> running = std::make_shared<std::atomic<std::size_t>>(0);
  };
  // Shared with the run threads, which may outlive the scheduler.
  struct Runs {
    std::mutex mu;
    std::condition_variable done;
    uint64_t last_id = 0;
    std::map<uint64_t, std::thread> threads;  // started and not yet joined
    std::vector<uint64_t> ended;              // of those, the ones whose run is over
  };

  void loop();
  EntryID add(Schedule schedule, TimedRun run, EntryOptions options);
  // Starts a run of `item` due at `due`; `mu_` is held.
  void launch(EntryID id, const Item& item, TimePoint due);
  // Joins the threads of the runs that are over; `lock` holds runs_->mu.
  void join_ended(std::unique_lock<std::mutex>& lock);

  const std::shared_ptr<Clock> clock_;
  const platform::log::Logger log_;
  std::stop_source stop_;
  const std::shared_ptr<Runs> runs_ = std::make_shared<Runs>();

  mutable std::mutex mu_;
  std::condition_variable_any changed_cv_;
  bool changed_ = false;
  bool running_ = false;
  EntryID last_id_ = 0;
  std::map<EntryID, Item> entries_;
  std::thread loop_;
};

}  // namespace platform::cron
