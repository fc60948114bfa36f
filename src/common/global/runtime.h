// The runtime registry: the process-wide home of what the settings set up —
// console database handles by host, the cache, the configured queue, the
// locker and the one in-process queue. Every call takes the registry's lock;
// a reload replaces entries, and an old handle lives on until its last user
// lets go of it.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace platform::sql {
class Database;
}
namespace platform::cache {
class Cache;
}
namespace platform::queue {
class Queue;
}
namespace platform::locker {
class Locker;
}
namespace platform::http {
class Engine;
}
namespace platform::policy {
class Engine;
}

namespace common::global {

class Runtime {
 public:
  static Runtime& Instance();

  // Database handles. A lookup returns the "*" entry whenever one exists,
  // otherwise the host's own (null when there is none).
  void SetDb(const std::string& host, std::shared_ptr<platform::sql::Database> db);
  std::shared_ptr<platform::sql::Database> GetDbByKey(const std::string& host) const;
  std::map<std::string, std::shared_ptr<platform::sql::Database>> GetDb() const;

  // The access-policy engine by host, looked up like the database handles.
  void SetCasbin(const std::string& host, std::shared_ptr<platform::policy::Engine> engine);
  std::shared_ptr<platform::policy::Engine> GetCasbinKey(const std::string& host) const;

  void SetCacheAdapter(std::shared_ptr<platform::cache::Cache> cache);
  std::shared_ptr<platform::cache::Cache> GetCacheAdapter() const;

  void SetQueueAdapter(std::shared_ptr<platform::queue::Queue> queue);
  std::shared_ptr<platform::queue::Queue> GetQueueAdapter() const;

  void SetLockerAdapter(std::shared_ptr<platform::locker::Locker> locker);
  std::shared_ptr<platform::locker::Locker> GetLockerAdapter() const;

  // The in-process queue of the log streams: always in memory, whatever the
  // `queue` settings choose.
  void SetMemoryQueue(std::shared_ptr<platform::queue::Queue> queue);
  std::shared_ptr<platform::queue::Queue> GetMemoryQueue() const;

  // The router engine of the `server` command (null until it is built).
  void SetEngine(std::shared_ptr<platform::http::Engine> engine);
  std::shared_ptr<platform::http::Engine> GetEngine() const;

 private:
  Runtime() = default;
  struct State;
  State& state() const;
};

}  // namespace common::global
