/*
 * Stores the shared handles in one State and gives out shared_ptr copies, so what a caller holds
 * survives a later replacement. Replaceable handles sit under State's one mutex, in maps by host
 * or in single slots. Made-once values sit in Once holders with a mutex each, so a slow make does
 * not hold up the other lookups. The settings pointer uses atomic loads and stores and no mutex.
 */
#include "common/global/runtime.h"

#include <atomic>
#include <mutex>

namespace common::global {

namespace {
// Holds a value that stays empty until a make gives a non-null pointer and is then fixed until the
// holder is destroyed.
template <class T>
class Once {
 public:
  // The lock is held while make runs, so concurrent first callers wait and share one result
  // instead of making two. make must not call Get on the same holder, as std::mutex is not
  // recursive.
  Made<T> Get(const std::function<Made<T>()>& make) {
    std::lock_guard lock(mu_);
    if (value_) return value_;
    auto made = make();
    // A success that carries a null pointer leaves value_ empty as well, so the next call runs its
    // make again.
    if (made) value_ = *made;
    return made;
  }
  // Makes nothing itself, but waits while a make of this same value is running, since both take
  // mu_.
  std::shared_ptr<T> Get() const {
    std::lock_guard lock(mu_);
    return value_;
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<T> value_;
};
}  // namespace

// mu guards the maps, the plain handle pointers and the swap of watch. The Once holders lock for
// themselves, and access and log_output are const pointers, so those are read without mu.
struct Runtime::State {
  mutable std::mutex mu;
  std::map<std::string, std::shared_ptr<platform::sql::Database>> dbs;
  std::map<std::string, std::shared_ptr<platform::policy::Engine>> casbins;
  std::map<std::string, std::shared_ptr<platform::cron::Scheduler>> crontabs;
  std::shared_ptr<platform::cache::Cache> cache;
  std::shared_ptr<platform::queue::Queue> queue;
  std::shared_ptr<platform::locker::Locker> locker;
  Once<platform::policy::Engine> access_policy;
  Once<platform::redis::Client> redis_client;
  Once<platform::queue::Queue> memory_queue;
  Once<middleware::Standings> token_standings;
  Once<service::UniqueGuard> unique_values;
  const std::shared_ptr<AccessGeneration> access = std::make_shared<AccessGeneration>();
  std::shared_ptr<platform::http::Engine> engine;
  std::shared_ptr<platform::sql::RowWriter> operate_log_rows;
  std::shared_ptr<platform::sql::RowWriter> sys_opera_log_rows;
  const std::shared_ptr<platform::log::Output> log_output = std::make_shared<platform::log::Output>();
  // Swapped without the lock: every request reads it.
  std::shared_ptr<const Settings> settings = std::make_shared<const Settings>();
  // Last, so it ends first.
  std::shared_ptr<void> watch;
};

// Start-up's registry is never destroyed (queue consumers look up handles
// from their own tasks, which may still run while the process runs its exit
// handlers); a test's ends with the test.
Runtime::Runtime() : state_(std::make_unique<State>()) {}

// The reset comes before state_ is destroyed, so state() still works for that reload. It is done
// without mu, which the reload may need for its own Set calls.
Runtime::~Runtime() {
  // The watcher may be running a reload that reads this registry.
  state_->watch.reset();
}

std::shared_ptr<const Settings> Runtime::SettingsInForce() const { return std::atomic_load(&state().settings); }

// next must not be null: it is stored as given, and readers of SettingsInForce() count on a
// snapshot. The atomic store pairs with the atomic load there; a plain assignment would race with
// it.
void Runtime::SwapSettings(std::shared_ptr<const Settings> next) {
  std::atomic_store(&state().settings, std::move(next));
}

// The reference is good only while the registry lives; the output behind it is never replaced.
platform::log::Output& Runtime::LogOutput() const { return *state().log_output; }

platform::log::Logger Runtime::Log() const { return state().log_output->Log(); }

// The parameter outlives the lock guard, so an earlier watcher swapped into it ends after mu is
// released.
void Runtime::KeepSettingsWatch(std::shared_ptr<void> watch) {
  std::lock_guard lock(state().mu);
  watch.swap(state().watch);
}

// A replaced entry may be the last reference to what it holds, and letting
// go of it does real work (a database handle closes its connections, a queue
// joins its consumer tasks, which may look up the registry themselves). The
// old value is therefore swapped out under the lock and released after it.
namespace {
// The "*" entry whenever one exists, otherwise the host's own.
template <class Map>
typename Map::mapped_type by_host(const Map& m, const std::string& host) {
  // With entries "*" = A and "a" = B, a lookup of "a" gives A; B is reached only when there is no
  // "*" key.
  if (auto it = m.find("*"); it != m.end()) return it->second;
  if (auto it = m.find(host); it != m.end()) return it->second;
  return nullptr;
}
}  // namespace

// For a new host, operator[] first adds an empty entry, which the swap then fills. Setting null
// keeps the key with a null pointer, and since by_host tests for the key, a null under "*" makes
// lookups for other hosts null too.
#define BRANDEL_RUNTIME_BY_HOST(Set, Get, Type, member)                 \
  void Runtime::Set(const std::string& host, std::shared_ptr<Type> v) { \
    std::lock_guard lock(state().mu);                                   \
    v.swap(state().member[host]);                                       \
  }                                                                     \
  std::shared_ptr<Type> Runtime::Get(const std::string& host) const {   \
    std::lock_guard lock(state().mu);                                   \
    return by_host(state().member, host);                               \
  }

BRANDEL_RUNTIME_BY_HOST(SetDb, GetDbByKey, platform::sql::Database, dbs)
BRANDEL_RUNTIME_BY_HOST(SetCasbin, GetCasbinKey, platform::policy::Engine, casbins)
BRANDEL_RUNTIME_BY_HOST(SetCrontab, GetCrontabKey, platform::cron::Scheduler, crontabs)

#undef BRANDEL_RUNTIME_BY_HOST

std::map<std::string, std::shared_ptr<platform::cron::Scheduler>> Runtime::GetCrontab() const {
  // The caller gets a copy of the map and can walk it without the lock. Later SetCrontab calls do
  // not show in it, but its handles are shared and stay alive.
  std::lock_guard lock(state().mu);
  return state().crontabs;
}

// The keys come as they were set: "*" is one entry here and is not applied to the other hosts as
// GetDbByKey does.
std::map<std::string, std::shared_ptr<platform::sql::Database>> Runtime::GetDb() const {
  std::lock_guard lock(state().mu);
  return state().dbs;
}

// Null is an ordinary value of a slot: the getter gives it before the first set, and setting null
// empties the slot again.
#define BRANDEL_RUNTIME_SLOT(Set, Get, Type, member) \
  void Runtime::Set(std::shared_ptr<Type> v) {       \
    std::lock_guard lock(state().mu);                \
    v.swap(state().member);                          \
  }                                                  \
  std::shared_ptr<Type> Runtime::Get() const {       \
    std::lock_guard lock(state().mu);                \
    return state().member;                           \
  }

BRANDEL_RUNTIME_SLOT(SetCacheAdapter, GetCacheAdapter, platform::cache::Cache, cache)
BRANDEL_RUNTIME_SLOT(SetQueueAdapter, GetQueueAdapter, platform::queue::Queue, queue)
BRANDEL_RUNTIME_SLOT(SetLockerAdapter, GetLockerAdapter, platform::locker::Locker, locker)
BRANDEL_RUNTIME_SLOT(SetEngine, GetEngine, platform::http::Engine, engine)
BRANDEL_RUNTIME_SLOT(SetOperateLogRows, GetOperateLogRows, platform::sql::RowWriter, operate_log_rows)
BRANDEL_RUNTIME_SLOT(SetSysOperaLogRows, GetSysOperaLogRows, platform::sql::RowWriter, sys_opera_log_rows)

#undef BRANDEL_RUNTIME_SLOT

std::shared_ptr<AccessGeneration> Runtime::Access() const { return state().access; }

// mu is not held while make runs, so make may call lookups such as GetDbByKey.
Made<platform::policy::Engine> Runtime::AccessPolicy(const std::function<Made<platform::policy::Engine>()>& make) {
  return state().access_policy.Get(make);
}

Made<platform::redis::Client> Runtime::RedisClient(const std::function<Made<platform::redis::Client>()>& make) {
  return state().redis_client.Get(make);
}

std::shared_ptr<platform::redis::Client> Runtime::RedisClient() const { return state().redis_client.Get(); }

// The lambda turns the bare pointer from make into a Made, the form Once takes. If no value comes
// back the caller gets null, without a reason.
std::shared_ptr<platform::queue::Queue> Runtime::MemoryQueue(
    const std::function<std::shared_ptr<platform::queue::Queue>()>& make) {
  auto made = state().memory_queue.Get([&]() -> Made<platform::queue::Queue> { return make(); });
  return made ? *made : nullptr;
}

std::shared_ptr<platform::queue::Queue> Runtime::GetMemoryQueue() const { return state().memory_queue.Get(); }

// Wrapped as in MemoryQueue. Concurrent first callers get the same guard, which requests need if
// they are to take turns with each other.
std::shared_ptr<service::UniqueGuard> Runtime::UniqueValues(
    const std::function<std::shared_ptr<service::UniqueGuard>()>& make) {
  auto made = state().unique_values.Get([&]() -> Made<service::UniqueGuard> { return make(); });
  return made ? *made : nullptr;
}

std::shared_ptr<middleware::Standings> Runtime::TokenStandings(
    const std::function<std::shared_ptr<middleware::Standings>()>& make) {
  auto made = state().token_standings.Get([&]() -> Made<middleware::Standings> { return make(); });
  return made ? *made : nullptr;
}

}  // namespace common::global
