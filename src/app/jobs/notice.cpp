#include "app/jobs/notice.h"

#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/jobs/jobs.h"
#include "app/jobs/models/sys_job.h"
#include "common/storage/storage.h"
#include "platform/redis/subscriber.h"
#include "platform/sql/database.h"

namespace app::jobs {

namespace {

namespace plog = platform::log;

// Whether the row of `job` says the job no longer runs: gone (deleted), or,
// when `removal` counts, holding no entry. An error: the row could not be read.
common::service::Result<bool> row_says_stopped(const std::shared_ptr<platform::sql::Database>& db, int64_t job,
                                               bool removal) {
  if (!db) return common::service::Fault("no console database");
  models::SysJob row;
  platform::sql::Query q = row.NewQuery(db->dialect());
  q.WhereKey(job);
  if (auto r = db->First(q, row); !r) {
    if (r.error().NotFound()) return true;
    return std::unexpected(r.error().message);
  }
  return removal && row.EntryId == 0;
}

}  // namespace

// The checks of this process, on a task of their own: notices arrive on the
// subscription's task, which must go on reading while a database is slow
// or down. A check that could not read a row is tried again after
// kStopCheckRetry, for as long as it takes: no later notice may come to
// mend it.
class StopChecks {
 public:
  explicit StopChecks(common::global::Runtime& runtime) : runtime_(runtime) {
    std::thread([this] { run(); }).detach();
  }

  // The jobs of a notice: removed or deleted.
  void Check(const std::vector<int64_t>& jobs) {
    {
      std::lock_guard lock(mu_);
      pending_.insert(jobs.begin(), jobs.end());
    }
    wanted_.notify_one();
  }
  // Every scheduled job, for deletions only.
  void Sweep() {
    {
      std::lock_guard lock(mu_);
      sweep_ = true;
    }
    wanted_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::set<int64_t> jobs;
      bool sweep = false;
      {
        std::unique_lock lock(mu_);
        wanted_.wait(lock, [&] { return !pending_.empty() || sweep_; });
        jobs.swap(pending_);
        std::swap(sweep, sweep_);
      }
      if (check(jobs, sweep)) continue;
      {
        std::lock_guard lock(mu_);
        pending_.insert(jobs.begin(), jobs.end());
        sweep_ = sweep_ || sweep;
      }
      std::this_thread::sleep_for(kStopCheckRetry);
    }
  }

  // Takes out the entries whose jobs their rows confirm stopped. Leaves in
  // `jobs` (and says in `sweep`) what could not be read; true when that is
  // nothing.
  bool check(std::set<int64_t>& jobs, bool& sweep) {
    std::set<int64_t> unread;
    bool sweep_unread = false;
    for (const auto& [host, s] : runtime_.GetCrontab()) {
      if (!s) continue;
      std::map<int64_t, std::vector<platform::cron::EntryID>> entries;
      for (const auto& e : s->Entries())
        if (e.tag > 0 && (sweep || jobs.contains(e.tag))) entries[e.tag].push_back(e.id);
      if (entries.empty()) continue;
      const auto db = runtime_.GetDbByKey(host);
      for (const auto& [job, ids] : entries) {
        const bool announced = jobs.contains(job);
        auto stopped = row_says_stopped(db, job, announced);
        if (!stopped) {
          runtime_.Log().Error("sysjob check err: job " + std::to_string(job) + ": " + stopped.error().text);
          if (announced)
            unread.insert(job);
          else
            sweep_unread = true;
          continue;
        }
        if (*stopped)
          for (auto id : ids) RemoveEntry(*s, id);
      }
    }
    jobs.swap(unread);
    sweep = sweep_unread;
    return jobs.empty() && !sweep;
  }

  common::global::Runtime& runtime_;
  std::mutex mu_;
  std::condition_variable wanted_;
  std::set<int64_t> pending_;
  bool sweep_ = false;
};

std::shared_ptr<StopChecks> StartStopChecks(common::global::Runtime& runtime) {
  // Never destroyed: its task runs until the process ends.
  return std::shared_ptr<StopChecks>(new StopChecks(runtime), [](StopChecks*) {});
}

std::string JobNotice(const std::vector<int64_t>& job_ids) {
  std::string text;
  for (auto id : job_ids) {
    if (!text.empty()) text += ',';
    text += std::to_string(id);
  }
  return text;
}

std::vector<int64_t> ReadJobNotice(std::string_view text) {
  std::vector<int64_t> jobs;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
    if (ec == std::errc{} && end == item.data() + item.size() && id > 0) jobs.push_back(id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return jobs;
}

void AnnounceJobsStopped(const State& state, const std::vector<int64_t>& job_ids, const plog::Logger& log) {
  // Built-in jobs carry no number, so a 0 must never name them.
  std::vector<int64_t> jobs;
  for (auto id : job_ids)
    if (id > 0) jobs.push_back(id);
  if (jobs.empty()) return;
  if (state.stopChecks) state.stopChecks->Check(jobs);
  if (!state.runtime || !state.runtime->SettingsInForce()->Cache.Redis) return;
  // The cache's client: the cache is set up from the same `cache.redis`
  // keys as the subscription, before any request can remove a job.
  const auto client = state.runtime->RedisClient();
  if (!client) return log.Error("sysjob publish err: no Redis client");
  if (auto r = client->Do({"PUBLISH", kJobChannel, JobNotice(jobs)}); !r)
    log.Error("sysjob publish err: " + r.error().message);
}

void WatchJobNotices(const State& state) {
  if (!state.runtime || !state.stopChecks) return;
  const auto settings = state.runtime->SettingsInForce();
  if (!settings->Cache.Redis) return;
  StopChecks& checks = *state.stopChecks;
  const plog::Logger log = state.runtime->Log();
  platform::redis::Subscribe(
      common::storage::RedisOptions(*settings->Cache.Redis), std::string(kJobChannel),
      [&checks, log](std::string_view message) {
        log.Info("sysjob notice msg: " + std::string(message));
        checks.Check(ReadJobNotice(message));
      },
      [&checks] { checks.Sweep(); }, log);
}

}  // namespace app::jobs
