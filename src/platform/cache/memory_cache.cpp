/*
 * Keeps the values in one ordered map guarded by one mutex, each entry holding either a text or a
 * hash. The public methods take the lock and then use State's helpers, which do not lock and so
 * must be called with it held. Reads go through live, which drops an expired entry on the spot;
 * Set, HashSet, Increase and Decrease also sweep a few other entries first. Using a key as the
 * wrong kind gives an error worded as in Redis and leaves the entry unchanged.
 */
#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <variant>

#include "platform/cache/cache.h"

namespace platform::cache {

namespace {
constexpr size_t kSweepPerWrite = 16;
constexpr const char* kWrongType = "WRONGTYPE Operation against a key holding the wrong kind of value";
constexpr const char* kNotInteger = "ERR value is not an integer or out of range";

using Hash = std::map<std::string, std::string>;
using TimePoint = std::chrono::steady_clock::time_point;

// An entry without `expires` stays until it is removed or overwritten.
struct Entry {
  std::variant<std::string, Hash> value;
  std::optional<TimePoint> expires;
};

std::optional<TimePoint> expiry_after(TimePoint now, int64_t seconds) {
  if (seconds <= 0) return std::nullopt;
  // Beyond a century the expiry makes no difference and would overflow.
  constexpr int64_t kMax = 100LL * 365 * 24 * 3600;
  return now + std::chrono::seconds(std::min(seconds, kMax));
}
}  // namespace

struct MemoryCache::State {
  Clock clock;
  mutable std::mutex mu;
  std::map<std::string, Entry> entries;
  // The key at which the next sweep starts, empty for the beginning. A key is kept and not an
  // iterator, because the entry may be erased between two writes; lower_bound then finds the next
  // one.
  std::string sweep_from;

  TimePoint now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

  // The moment of expiry itself already counts as expired: a value set at second 100 for 5 seconds
  // is gone at 105.
  static bool expired(const Entry& e, TimePoint now) { return e.expires && *e.expires <= now; }

  // The live entry under key, dropping it when it has expired.
  Entry* live(const std::string& key) {
    auto it = entries.find(key);
    if (it == entries.end()) return nullptr;
    if (expired(it->second, now())) {
      entries.erase(it);
      return nullptr;
    }
    return &it->second;
  }

  // Looks at a few entries after the last one looked at, wrapping round, so
  // that every entry is visited once per size / kSweepPerWrite writes.
  void sweep() {
    if (entries.empty()) return;
    auto t = now();
    // With 40 live entries and no new keys, the first write looks at entries 1 to 16, the second
    // at 17 to 32, and the third at 33 to 40 and then 1 to 8.
    auto it = entries.lower_bound(sweep_from);
    // Emptiness is tested on each turn, since erasing the last entry leaves begin() equal to
    // end(), which must not be dereferenced.
    for (size_t n = 0; n < kSweepPerWrite && !entries.empty(); ++n) {
      if (it == entries.end()) it = entries.begin();
      if (expired(it->second, t)) {
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
    sweep_from = it == entries.end() ? std::string() : it->first;
  }

  Result<int64_t> add(const std::string& key, int64_t delta) {
    // The sweep has to come before live: it may erase entries, and a pointer obtained earlier
    // could then dangle.
    sweep();
    Entry* e = live(key);
    int64_t value = 0;
    if (e != nullptr) {
      auto* text = std::get_if<std::string>(&e->value);
      if (text == nullptr) return std::unexpected(kWrongType);
      auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
      // The whole text must be a number: "12" passes, while "12a", " 12" and the empty text are
      // refused.
      if (ec != std::errc() || end != text->data() + text->size() || text->empty()) return std::unexpected(kNotInteger);
    }
    // Tested before adding, because signed overflow is undefined behaviour.
    if ((delta > 0 && value == std::numeric_limits<int64_t>::max()) ||
        (delta < 0 && value == std::numeric_limits<int64_t>::min()))
      return std::unexpected("ERR increment or decrement would overflow");
    value += delta;
    // Only the value changes, so a counter at 41 with 30 seconds left becomes 42 with the same 30
    // seconds. A new counter never expires.
    if (e != nullptr) {
      e->value = std::to_string(value);
    } else {
      entries[key] = Entry{std::to_string(value), std::nullopt};
    }
    return value;
  }
};

MemoryCache::MemoryCache(Clock clock) : state_(std::make_unique<State>()) { state_->clock = std::move(clock); }
// Defined here, where State is complete, as the unique_ptr needs that to delete it.
MemoryCache::~MemoryCache() = default;

Result<std::optional<std::string>> MemoryCache::Get(const std::string& key) {
  std::lock_guard lock(state_->mu);
  Entry* e = state_->live(key);
  if (e == nullptr) return std::nullopt;
  auto* text = std::get_if<std::string>(&e->value);
  if (text == nullptr) return std::unexpected(kWrongType);
  return *text;
}

Result<void> MemoryCache::Set(const std::string& key, const std::string& value, int64_t expire_seconds) {
  std::lock_guard lock(state_->mu);
  state_->sweep();
  // Replaces the whole entry, so an old expiry goes with it and a hash under this key is
  // overwritten without an error.
  state_->entries[key] = Entry{value, expiry_after(state_->now(), expire_seconds)};
  return {};
}

Result<void> MemoryCache::Del(const std::string& key) {
  std::lock_guard lock(state_->mu);
  state_->entries.erase(key);
  return {};
}

Result<std::optional<std::string>> MemoryCache::Take(const std::string& key) {
  std::lock_guard lock(state_->mu);
  Entry* e = state_->live(key);
  if (e == nullptr) return std::nullopt;
  auto* text = std::get_if<std::string>(&e->value);
  if (text == nullptr) return std::unexpected(kWrongType);
  // Moved out before the erase, which destroys the stored text.
  std::string value = std::move(*text);
  state_->entries.erase(key);
  return value;
}

Result<std::optional<std::string>> MemoryCache::HashGet(const std::string& hk, const std::string& key) {
  std::lock_guard lock(state_->mu);
  Entry* e = state_->live(hk);
  if (e == nullptr) return std::nullopt;
  auto* hash = std::get_if<Hash>(&e->value);
  if (hash == nullptr) return std::unexpected(kWrongType);
  auto it = hash->find(key);
  if (it == hash->end()) return std::nullopt;
  return it->second;
}

Result<void> MemoryCache::HashSet(const std::string& hk, const std::string& key, const std::string& value) {
  std::lock_guard lock(state_->mu);
  state_->sweep();
  Entry* e = state_->live(hk);
  // A new hash starts without an expiry; adding a field to an existing one keeps the expiry it
  // has.
  if (e == nullptr) {
    state_->entries[hk] = Entry{Hash{{key, value}}, std::nullopt};
    return {};
  }
  auto* hash = std::get_if<Hash>(&e->value);
  if (hash == nullptr) return std::unexpected(kWrongType);
  (*hash)[key] = value;
  return {};
}

Result<void> MemoryCache::HashDel(const std::string& hk, const std::string& key) {
  std::lock_guard lock(state_->mu);
  Entry* e = state_->live(hk);
  if (e == nullptr) return {};
  auto* hash = std::get_if<Hash>(&e->value);
  if (hash == nullptr) return std::unexpected(kWrongType);
  hash->erase(key);
  // Removing the key with its last field means no empty hash is ever kept, so the key can next
  // hold a text counter.
  if (hash->empty()) state_->entries.erase(hk);
  return {};
}

Result<int64_t> MemoryCache::Increase(const std::string& key) {
  std::lock_guard lock(state_->mu);
  return state_->add(key, 1);
}

Result<int64_t> MemoryCache::Decrease(const std::string& key) {
  std::lock_guard lock(state_->mu);
  return state_->add(key, -1);
}

Result<void> MemoryCache::Expire(const std::string& key, int64_t expire_seconds) {
  std::lock_guard lock(state_->mu);
  // Going through live keeps an entry that has already expired from being revived by a new expiry.
  Entry* e = state_->live(key);
  if (e == nullptr) return {};
  if (expire_seconds <= 0) {
    // As in Redis: an expiry in the past removes the key.
    state_->entries.erase(key);
    return {};
  }
  e->expires = expiry_after(state_->now(), expire_seconds);
  return {};
}

size_t MemoryCache::Size() const {
  std::lock_guard lock(state_->mu);
  return state_->entries.size();
}

}  // namespace platform::cache
