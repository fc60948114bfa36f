// One lock per (table, value) for the steps that count before they create:
// a dictionary type, a role key, a user name may be held by one live row
// only, and the tables cannot say so themselves (soft-deleted rows keep
// their values). Two requests creating the same value take turns, so the
// second one counts the first one's row; requests for other values never
// wait for each other.
//
//   auto held = guard.Hold("sys_dict_type", req.DictType);
//   ... count the live rows holding the value, create when there are none ...
//
// One guard serves the requests of one runtime registry (the process's,
// handed to each request by the chain) and another the game's dashboards;
// each guard's holders take turns with each other only. HoldShared, for the
// values that
// every server process on one console database must keep unique (user
// names, role keys), also takes a lock named for the value from the locker
// it is handed (the one over the Redis of `locker.redis` when the settings
// name one), so that the processes take turns as well.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/log/log.h"

namespace platform::locker {
class Lock;
class Locker;
}  // namespace platform::locker

namespace common::service {

class UniqueGuard {
 public:
  class Held;

  UniqueGuard();
  ~UniqueGuard();
  UniqueGuard(const UniqueGuard&) = delete;
  UniqueGuard& operator=(const UniqueGuard&) = delete;

  // Waits until no other caller holds (table, value), then holds it until
  // the returned object is dropped. Values that the console databases may
  // compare as equal (letters of another case, trailing blanks) share one
  // lock.
  [[nodiscard]] Held Hold(std::string_view table, std::string_view value);
  // As Hold, then, with a `locker`, waits for its shared lock of (table,
  // value) too. Each lock lives at most kSharedHold, so a process that died
  // holding one keeps the others waiting no longer than that. A locker that
  // cannot be asked leaves the guard to this process alone (one line on `log`).
  [[nodiscard]] Held HoldShared(std::string_view table, std::string_view value,
                                const std::shared_ptr<platform::locker::Locker>& locker,
                                const platform::log::Logger& log);

  // The number of (table, value) pairs held or waited for (for tests).
  size_t Keys() const;

 private:
  struct Registry;
  // Shared with every Held, which may outlive the guard.
  std::shared_ptr<Registry> registry_;
};

class UniqueGuard::Held {
 public:
  struct Entry;
  Held(Held&& other) noexcept;
  Held& operator=(Held&&) = delete;
  Held(const Held&) = delete;
  ~Held();

 private:
  friend class UniqueGuard;
  Held(std::shared_ptr<Registry> registry, std::string key, std::shared_ptr<Entry> entry);
  std::shared_ptr<Registry> registry_;
  std::string key_;
  std::shared_ptr<Entry> entry_;
  std::unique_ptr<platform::locker::Lock> shared_;  // released before entry_
};

}  // namespace common::service
