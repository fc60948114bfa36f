#include "common/service/unique_guard.h"

#include <mutex>
#include <unordered_map>

namespace common::service {

struct UniqueGuard::Held::Entry {
  std::mutex lock;
  size_t users = 0;  // holders and waiters; guarded by the registry's lock
};

namespace {

std::mutex registry_lock;
std::unordered_map<std::string, std::shared_ptr<UniqueGuard::Held::Entry>> registry;

// MySQL's default collations ignore the case of letters and trailing
// blanks: such values must meet at one lock, or two of them could both
// count nothing and both be created.
std::string key_of(std::string_view table, std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  std::string key(table);
  key += '\0';
  for (char ch : value) key += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  return key;
}

}  // namespace

UniqueGuard::Held UniqueGuard::Hold(std::string_view table, std::string_view value) {
  std::string key = key_of(table, value);
  std::shared_ptr<Held::Entry> entry;
  {
    std::lock_guard registered(registry_lock);
    auto& slot = registry[key];
    if (!slot) slot = std::make_shared<Held::Entry>();
    ++slot->users;
    entry = slot;
  }
  entry->lock.lock();
  return Held(std::move(key), std::move(entry));
}

size_t UniqueGuard::Keys() {
  std::lock_guard registered(registry_lock);
  return registry.size();
}

UniqueGuard::Held::Held(std::string key, std::shared_ptr<Entry> entry)
    : key_(std::move(key)), entry_(std::move(entry)) {}

UniqueGuard::Held::Held(Held&& other) noexcept : key_(std::move(other.key_)), entry_(std::move(other.entry_)) {}

UniqueGuard::Held::~Held() {
  if (!entry_) return;
  entry_->lock.unlock();
  std::lock_guard registered(registry_lock);
  if (--entry_->users == 0) registry.erase(key_);
}

}  // namespace common::service
