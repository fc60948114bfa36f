// A pool of connections to one of the game's Redis servers. Every command
// borrows a connection, runs, and gives it back, also when it failed.
// Connections are made on first need; a borrow never waits: when MaxActive
// connections are open and none is idle it fails at once.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/pools/configs.h"
#include "common/service/error.h"
#include "platform/redis/connection.h"

namespace app::admin::game::pools {

class RedisPool {
 public:
  explicit RedisPool(RedisConfig config);
  RedisPool(const RedisPool&) = delete;
  RedisPool& operator=(const RedisPool&) = delete;

  // SET with the value as text; integers are written as their decimal digits.
  common::service::Result<> Set(std::string_view key, std::string_view value);
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) common::service::Result<> Set(std::string_view key,
                                                                                           I value) {
    return Set(key, std::string_view(std::to_string(value)));
  }
  // Deleting a missing key is no error.
  common::service::Result<> Del(std::string_view key);
  // "" for a missing key.
  common::service::Result<std::string> GetString(std::string_view key);
  // 0 for a missing key; a value that is not a decimal integer is an error.
  common::service::Result<int64_t> GetInt64(std::string_view key);

  // Any one command; an error reply of the server is an error.
  common::service::Result<platform::redis::Reply> Do(const std::vector<std::string>& argv);

  // Connections open now, lent and idle.
  int ActiveCount() const;
  int IdleCount() const;

 private:
  struct Idle {
    platform::redis::Connection conn;
    std::chrono::steady_clock::time_point since;
  };
  common::service::Result<platform::redis::Connection> Borrow();
  common::service::Result<platform::redis::Connection> Dial() const;
  void GiveBack(platform::redis::Connection conn);

  RedisConfig config_;
  mutable std::mutex mu_;
  std::deque<Idle> idle_;  // the most recently returned first
  int active_ = 0;         // open connections, lent and idle
};

}  // namespace app::admin::game::pools
