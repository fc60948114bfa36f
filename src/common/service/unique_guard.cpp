#include "common/service/unique_guard.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/locker/locker.h"
#include "platform/log/log.h"

namespace common::service {

struct UniqueGuard::Held::Entry {
  std::mutex lock;
  size_t users = 0;  // holders and waiters; guarded by the registry's lock
};

struct UniqueGuard::Registry {
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<Held::Entry>> entries;
};

namespace {

// MySQL's default collations ignore the case of letters and trailing
// blanks: such values must meet at one lock, or two of them could both
// count nothing and both be created.
std::string key_of(std::string_view table, std::string_view value, char between = '\0') {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  std::string key(table);
  key += between;
  for (char ch : value) key += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  return key;
}

// A count and a create take milliseconds (a user's create hashes its
// password once, about a tenth of a second); the hold leaves room for a
// loaded database, the wait for a dead holder's lock to lapse.
constexpr std::chrono::seconds kSharedHold{10};
constexpr std::chrono::seconds kSharedWait{15};
constexpr std::chrono::milliseconds kSharedPoll{5};

}  // namespace

UniqueGuard::UniqueGuard() : registry_(std::make_shared<Registry>()) {}

UniqueGuard::~UniqueGuard() = default;

UniqueGuard::Held UniqueGuard::Hold(std::string_view table, std::string_view value) {
  std::string key = key_of(table, value);
  std::shared_ptr<Held::Entry> entry;
  {
    std::lock_guard registered(registry_->lock);
    auto& slot = registry_->entries[key];
    if (!slot) slot = std::make_shared<Held::Entry>();
    ++slot->users;
    entry = slot;
  }
  entry->lock.lock();
  return Held(registry_, std::move(key), std::move(entry));
}

UniqueGuard::Held UniqueGuard::HoldShared(std::string_view table, std::string_view value,
                                          const std::shared_ptr<platform::locker::Locker>& locker,
                                          const platform::log::Logger& log) {
  // The process's own turn first: one request of a process at a time asks
  // the shared locker for a value.
  Held held = Hold(table, value);
  if (!locker) return held;
  const std::string name = "unique:" + key_of(table, value, ':');
  const auto deadline = std::chrono::steady_clock::now() + kSharedWait;
  for (;;) {
    auto got = locker->Obtain(name, kSharedHold);
    if (!got) {
      log.Error("unique guard of " + std::string(table) +
                ": the shared lock could not be asked for, so only this process takes turns: " + got.error().text);
      return held;
    }
    if (*got) {
      held.shared_ = std::make_unique<platform::locker::Lock>(std::move(**got));
      return held;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      log.Error("unique guard of " + std::string(table) +
                ": the shared lock stayed taken, so only this process takes turns");
      return held;
    }
    std::this_thread::sleep_for(kSharedPoll);
  }
}

size_t UniqueGuard::Keys() const {
  std::lock_guard registered(registry_->lock);
  return registry_->entries.size();
}

UniqueGuard::Held::Held(std::shared_ptr<Registry> registry, std::string key, std::shared_ptr<Entry> entry)
    : registry_(std::move(registry)), key_(std::move(key)), entry_(std::move(entry)) {}

UniqueGuard::Held::Held(Held&& other) noexcept
    : registry_(std::move(other.registry_)),
      key_(std::move(other.key_)),
      entry_(std::move(other.entry_)),
      shared_(std::move(other.shared_)) {}

UniqueGuard::Held::~Held() {
  // A lock that lapsed meanwhile is another's now and stays.
  if (shared_) (void)shared_->Release();
  if (!entry_) return;
  entry_->lock.unlock();
  std::lock_guard registered(registry_->lock);
  if (--entry_->users == 0) registry_->entries.erase(key_);
}

}  // namespace common::service
