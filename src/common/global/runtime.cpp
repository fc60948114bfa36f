#include "common/global/runtime.h"

#include <mutex>

namespace common::global {

struct Runtime::State {
  mutable std::mutex mu;
  std::map<std::string, std::shared_ptr<platform::sql::Database>> dbs;
  std::map<std::string, std::shared_ptr<platform::policy::Engine>> casbins;
  std::shared_ptr<platform::cache::Cache> cache;
  std::shared_ptr<platform::queue::Queue> queue;
  std::shared_ptr<platform::locker::Locker> locker;
  std::shared_ptr<platform::queue::Queue> memory_queue;
  std::shared_ptr<platform::http::Engine> engine;
};

Runtime& Runtime::Instance() {
  static Runtime r;
  return r;
}

Runtime::State& Runtime::state() const {
  // Never destroyed: queue consumers look up handles from their own tasks,
  // which may still run while the process runs its exit handlers.
  static State& s = *new State;
  return s;
}

// A replaced entry may be the last reference to what it holds, and letting
// go of it does real work (a database handle closes its connections, a queue
// joins its consumer tasks, which may look up the registry themselves). The
// old value is therefore swapped out under the lock and released after it.
namespace {
// The "*" entry whenever one exists, otherwise the host's own.
template <class Map>
typename Map::mapped_type by_host(const Map& m, const std::string& host) {
  if (auto it = m.find("*"); it != m.end()) return it->second;
  if (auto it = m.find(host); it != m.end()) return it->second;
  return nullptr;
}
}  // namespace

void Runtime::SetDb(const std::string& host, std::shared_ptr<platform::sql::Database> db) {
  std::lock_guard lock(state().mu);
  db.swap(state().dbs[host]);
}

std::shared_ptr<platform::sql::Database> Runtime::GetDbByKey(const std::string& host) const {
  std::lock_guard lock(state().mu);
  return by_host(state().dbs, host);
}

void Runtime::SetCasbin(const std::string& host, std::shared_ptr<platform::policy::Engine> engine) {
  std::lock_guard lock(state().mu);
  engine.swap(state().casbins[host]);
}

std::shared_ptr<platform::policy::Engine> Runtime::GetCasbinKey(const std::string& host) const {
  std::lock_guard lock(state().mu);
  return by_host(state().casbins, host);
}

std::map<std::string, std::shared_ptr<platform::sql::Database>> Runtime::GetDb() const {
  std::lock_guard lock(state().mu);
  return state().dbs;
}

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
BRANDEL_RUNTIME_SLOT(SetMemoryQueue, GetMemoryQueue, platform::queue::Queue, memory_queue)
BRANDEL_RUNTIME_SLOT(SetEngine, GetEngine, platform::http::Engine, engine)

#undef BRANDEL_RUNTIME_SLOT

}  // namespace common::global
