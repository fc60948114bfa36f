// The console cache: short-lived values by key (captcha answers, counters),
// kept in memory or in Redis. Expiries are whole seconds; 0 or less means
// the value never expires.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/result/result.h"

namespace platform::redis {
class Client;
}

namespace platform::cache {

class Cache {
 public:
  virtual ~Cache() = default;

  // "memory" or "redis".
  virtual std::string String() const = 0;

  // nullopt when the key is absent or expired.
  virtual Result<std::optional<std::string>> Get(const std::string& key) = 0;
  virtual Result<void> Set(const std::string& key, const std::string& value, int64_t expire_seconds) = 0;
  virtual Result<void> Del(const std::string& key) = 0;
  // Reads and removes in one step, so a value can be taken only once even
  // by callers racing for it.
  virtual Result<std::optional<std::string>> Take(const std::string& key) = 0;

  virtual Result<std::optional<std::string>> HashGet(const std::string& hk, const std::string& key) = 0;
  virtual Result<void> HashSet(const std::string& hk, const std::string& key, const std::string& value) = 0;
  virtual Result<void> HashDel(const std::string& hk, const std::string& key) = 0;

  // Add 1 / take 1, an absent key counting as 0; the new value.
  virtual Result<int64_t> Increase(const std::string& key) = 0;
  virtual Result<int64_t> Decrease(const std::string& key) = 0;
  // Gives an existing key a new expiry (0 or less removes it, as in Redis);
  // an absent key stays absent.
  virtual Result<void> Expire(const std::string& key, int64_t expire_seconds) = 0;
};

// Values in this process only, lost when the process ends or the cache is
// replaced. Expired entries are dropped when touched and, a few at a time,
// by every write, so entries that nobody reads again do not pile up.
class MemoryCache final : public Cache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit MemoryCache(Clock clock = {});
  ~MemoryCache() override;

  std::string String() const override { return "memory"; }
  Result<std::optional<std::string>> Get(const std::string& key) override;
  Result<void> Set(const std::string& key, const std::string& value, int64_t expire_seconds) override;
  Result<void> Del(const std::string& key) override;
  Result<std::optional<std::string>> Take(const std::string& key) override;
  Result<std::optional<std::string>> HashGet(const std::string& hk, const std::string& key) override;
  Result<void> HashSet(const std::string& hk, const std::string& key, const std::string& value) override;
  Result<void> HashDel(const std::string& hk, const std::string& key) override;
  Result<int64_t> Increase(const std::string& key) override;
  Result<int64_t> Decrease(const std::string& key) override;
  Result<void> Expire(const std::string& key, int64_t expire_seconds) override;

  // Entries held, expired ones not yet dropped included.
  size_t Size() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Values in Redis through the shared client; keys are used as given.
class RedisCache final : public Cache {
 public:
  explicit RedisCache(std::shared_ptr<redis::Client> client);

  std::string String() const override { return "redis"; }
  Result<std::optional<std::string>> Get(const std::string& key) override;
  Result<void> Set(const std::string& key, const std::string& value, int64_t expire_seconds) override;
  Result<void> Del(const std::string& key) override;
  Result<std::optional<std::string>> Take(const std::string& key) override;
  Result<std::optional<std::string>> HashGet(const std::string& hk, const std::string& key) override;
  Result<void> HashSet(const std::string& hk, const std::string& key, const std::string& value) override;
  Result<void> HashDel(const std::string& hk, const std::string& key) override;
  Result<int64_t> Increase(const std::string& key) override;
  Result<int64_t> Decrease(const std::string& key) override;
  Result<void> Expire(const std::string& key, int64_t expire_seconds) override;

 private:
  std::shared_ptr<redis::Client> client_;
};

}  // namespace platform::cache
