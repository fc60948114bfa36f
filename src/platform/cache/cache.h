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
  virtual std::expected<std::optional<std::string>, std::string> Get(const std::string& key) = 0;
  virtual std::expected<void, std::string> Set(const std::string& key, const std::string& value,
                                               int64_t expire_seconds) = 0;
  virtual std::expected<void, std::string> Del(const std::string& key) = 0;
  // Reads and removes in one step, so a value can be taken only once even
  // by callers racing for it.
  virtual std::expected<std::optional<std::string>, std::string> Take(const std::string& key) = 0;

  virtual std::expected<std::optional<std::string>, std::string> HashGet(const std::string& hk,
                                                                         const std::string& key) = 0;
  virtual std::expected<void, std::string> HashSet(const std::string& hk, const std::string& key,
                                                   const std::string& value) = 0;
  virtual std::expected<void, std::string> HashDel(const std::string& hk, const std::string& key) = 0;

  // Add 1 / take 1, an absent key counting as 0; the new value.
  virtual std::expected<int64_t, std::string> Increase(const std::string& key) = 0;
  virtual std::expected<int64_t, std::string> Decrease(const std::string& key) = 0;
  // Gives an existing key a new expiry (0 or less removes it, as in Redis);
  // an absent key stays absent.
  virtual std::expected<void, std::string> Expire(const std::string& key, int64_t expire_seconds) = 0;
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
  std::expected<std::optional<std::string>, std::string> Get(const std::string& key) override;
  std::expected<void, std::string> Set(const std::string& key, const std::string& value,
                                       int64_t expire_seconds) override;
  std::expected<void, std::string> Del(const std::string& key) override;
  std::expected<std::optional<std::string>, std::string> Take(const std::string& key) override;
  std::expected<std::optional<std::string>, std::string> HashGet(const std::string& hk,
                                                                 const std::string& key) override;
  std::expected<void, std::string> HashSet(const std::string& hk, const std::string& key,
                                           const std::string& value) override;
  std::expected<void, std::string> HashDel(const std::string& hk, const std::string& key) override;
  std::expected<int64_t, std::string> Increase(const std::string& key) override;
  std::expected<int64_t, std::string> Decrease(const std::string& key) override;
  std::expected<void, std::string> Expire(const std::string& key, int64_t expire_seconds) override;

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
  std::expected<std::optional<std::string>, std::string> Get(const std::string& key) override;
  std::expected<void, std::string> Set(const std::string& key, const std::string& value,
                                       int64_t expire_seconds) override;
  std::expected<void, std::string> Del(const std::string& key) override;
  std::expected<std::optional<std::string>, std::string> Take(const std::string& key) override;
  std::expected<std::optional<std::string>, std::string> HashGet(const std::string& hk,
                                                                 const std::string& key) override;
  std::expected<void, std::string> HashSet(const std::string& hk, const std::string& key,
                                           const std::string& value) override;
  std::expected<void, std::string> HashDel(const std::string& hk, const std::string& key) override;
  std::expected<int64_t, std::string> Increase(const std::string& key) override;
  std::expected<int64_t, std::string> Decrease(const std::string& key) override;
  std::expected<void, std::string> Expire(const std::string& key, int64_t expire_seconds) override;

 private:
  std::shared_ptr<redis::Client> client_;
};

}  // namespace platform::cache
