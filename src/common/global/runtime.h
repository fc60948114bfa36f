// The runtime registry: what the settings set up, shared by the process's
// route trees, middleware and tasks — the settings in force, console
// database handles by host, the access-policy engines and job schedulers by
// host, the cache, the configured queue, the locker and the one in-process
// queue — and what the process keeps of its users' access. Start-up makes one and hands it to what mounts with it; a
// test makes its own. Every call takes the registry's lock; a reload replaces entries, and an old handle lives on until
// its last user lets go of it.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/global/access_generation.h"
#include "common/global/settings.h"
#include "platform/log/log.h"
#include "platform/result/result.h"

namespace platform::sql {
class Database;
class RowWriter;
}  // namespace platform::sql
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
namespace platform::cron {
class Scheduler;
}
namespace platform::redis {
class Client;
}
namespace common::middleware {
class Standings;
}
namespace common::service {
class UniqueGuard;
}

namespace common::global {

// What a maker of one of the registry's made-once values gives: the value,
// or why it could not be made.
template <class T>
using Made = platform::Result<std::shared_ptr<T>>;

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The settings snapshot in force; never null (an empty snapshot before the
  // first load). Read at each use, so a reload applies at once.
  std::shared_ptr<const Settings> SettingsInForce() const;
  void SwapSettings(std::shared_ptr<const Settings> next);

  // The levelled logger's output, set up from the settings at each load,
  // and a handle of it without fields.
  platform::log::Output& LogOutput() const;
  platform::log::Logger Log() const;

  // Keeps `watch` (the settings file's watcher) until the registry ends; it
  // goes first, so a reload it runs never finds the registry gone.
  void KeepSettingsWatch(std::shared_ptr<void> watch);

  // Database handles. A lookup returns the "*" entry whenever one exists,
  // otherwise the host's own (null when there is none).
  void SetDb(const std::string& host, std::shared_ptr<platform::sql::Database> db);
  std::shared_ptr<platform::sql::Database> GetDbByKey(const std::string& host) const;
  std::map<std::string, std::shared_ptr<platform::sql::Database>> GetDb() const;

  // Moves whenever what is kept of the console databases' users and roles
  // went stale; never null.
  std::shared_ptr<AccessGeneration> Access() const;

  // The access-policy engine by host, looked up like the database handles.
  void SetCasbin(const std::string& host, std::shared_ptr<platform::policy::Engine> engine);
  std::shared_ptr<platform::policy::Engine> GetCasbinKey(const std::string& host) const;

  // The made-once values: the first call that finds none runs `make` (under
  // a lock of the value's own, so lookups never wait for it) and keeps what
  // it made for the registry's life; a failure keeps nothing and is
  // returned. A reload never replaces them.
  //  - the one access-policy engine registered under every host, over the
  //    first host's database handle;
  //  - the one Redis client of the cache, the configured queue and the
  //    locker, from the connection keys of the first of them that needs one;
  //  - the in-process queue of the log streams: always in memory, whatever
  //    the `queue` settings choose.
  //  - what the token checks keep of users' standing, shared by every
  //    route tree's middleware;
  //  - the turns of the creates of a value that one live row at most may
  //    hold, shared by every request.
  Made<platform::policy::Engine> AccessPolicy(const std::function<Made<platform::policy::Engine>()>& make);
  Made<platform::redis::Client> RedisClient(const std::function<Made<platform::redis::Client>()>& make);
  std::shared_ptr<platform::redis::Client> RedisClient() const;  // null until made
  std::shared_ptr<platform::queue::Queue> MemoryQueue(
      const std::function<std::shared_ptr<platform::queue::Queue>()>& make);
  std::shared_ptr<platform::queue::Queue> GetMemoryQueue() const;  // null until made
  std::shared_ptr<middleware::Standings> TokenStandings(
      const std::function<std::shared_ptr<middleware::Standings>()>& make);
  std::shared_ptr<service::UniqueGuard> UniqueValues(
      const std::function<std::shared_ptr<service::UniqueGuard>()>& make);

  // The job scheduler by host key, looked up like the database handles.
  void SetCrontab(const std::string& host, std::shared_ptr<platform::cron::Scheduler> scheduler);
  std::shared_ptr<platform::cron::Scheduler> GetCrontabKey(const std::string& host) const;
  std::map<std::string, std::shared_ptr<platform::cron::Scheduler>> GetCrontab() const;

  void SetCacheAdapter(std::shared_ptr<platform::cache::Cache> cache);
  std::shared_ptr<platform::cache::Cache> GetCacheAdapter() const;

  void SetQueueAdapter(std::shared_ptr<platform::queue::Queue> queue);
  std::shared_ptr<platform::queue::Queue> GetQueueAdapter() const;

  void SetLockerAdapter(std::shared_ptr<platform::locker::Locker> locker);
  std::shared_ptr<platform::locker::Locker> GetLockerAdapter() const;

  // The writer of the operation log's rows ("operate_logs") of the
  // `server` command, which stops it at shutdown; null elsewhere, where
  // each row is inserted by its request.
  void SetOperateLogRows(std::shared_ptr<platform::sql::RowWriter> rows);
  std::shared_ptr<platform::sql::RowWriter> GetOperateLogRows() const;
  // The same for the rows of "sys_opera_log", which the consumer of
  // "operate_log_queue" hands over; null elsewhere, where the consumer
  // inserts each row itself.
  void SetSysOperaLogRows(std::shared_ptr<platform::sql::RowWriter> rows);
  std::shared_ptr<platform::sql::RowWriter> GetSysOperaLogRows() const;

  // The router engine of the `server` command (null until it is built).
  void SetEngine(std::shared_ptr<platform::http::Engine> engine);
  std::shared_ptr<platform::http::Engine> GetEngine() const;

 private:
  struct State;
  State& state() const { return *state_; }
  std::unique_ptr<State> state_;
};

}  // namespace common::global
