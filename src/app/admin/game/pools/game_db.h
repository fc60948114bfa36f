// A game MySQL pool as the game areas use it: the pool behind a door that
// keeps a game database that stopped answering to the calls that need it.
//
// A database that does not answer holds each call that reaches it for one
// limit (to connect, to read, to write), and with it the worker of the
// request that made the call. So:
// - once a call found the server unreachable or out of time, the next calls
//   fail at once ("not sent, the server failed an earlier call: <the first
//   failure>"), until a probe of the door's own, once a second, is answered
//   again; both moments are logged;
// - at most kCallersPerPool calls are on one pool at once (running, or
//   waiting for one of its MaxOpenNum connections, or for another's call
//   they take part in), and at most kCallersInAll on all the pools of one
//   manager; a call beyond that fails at once too, so that the requests
//   waiting on game databases never take all the HTTP workers.
// A refusal by the server (a bad statement, a wrong password) is an answer:
// it changes nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/log/log.h"
#include "platform/sql/database.h"

namespace app::admin::game::pools {

// A quarter and a half of the HTTP server's 64 workers.
inline constexpr int kCallersPerPool = 16;
inline constexpr int kCallersInAll = 32;
inline constexpr std::chrono::milliseconds kProbeEvery{1000};

// The count of calls on all the pools that share it.
class GameDbCallers {
 public:
  explicit GameDbCallers(int most = kCallersInAll) : most_(most) {}
  bool TryTake();
  void Give() { n_.fetch_sub(1); }
  int most() const { return most_; }

 private:
  std::atomic<int> n_{0};
  const int most_;
};

// How many calls one pool takes at once, and how often a pool whose server
// failed a call is probed.
struct GameDbDoor {
  int per_pool = kCallersPerPool;
  std::chrono::milliseconds probe_every = kProbeEvery;
};

class GameDatabase final : public platform::sql::Executor {
 public:
  // `name` says which database the log lines mean (never a password);
  // `max_open` is the pool's most open connections (0: no limit).
  GameDatabase(std::shared_ptr<platform::sql::Database> db, std::string name, int64_t max_open,
               std::shared_ptr<GameDbCallers> all, GameDbDoor door = {});
  ~GameDatabase() override = default;
  GameDatabase(const GameDatabase&) = delete;
  GameDatabase& operator=(const GameDatabase&) = delete;

  platform::sql::Dialect dialect() const override { return db_->dialect(); }
  platform::sql::Result<int64_t> Run(const platform::sql::Statement& st, platform::sql::Access access,
                                     std::string_view table, const platform::sql::RowSink* on_row,
                                     const platform::log::Logger& log) override;
  platform::sql::Result<int64_t> RunInsert(const platform::sql::Statement& st, std::string_view table, bool want_key,
                                           const platform::log::Logger& log) override;

  // A caller's place on the pool, given back when it goes.
  class Place {
   public:
    explicit Place(GameDatabase* db) : db_(db) {}
    Place(Place&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
    Place& operator=(Place&&) = delete;
    ~Place();

   private:
    GameDatabase* db_;
  };
  // A place for a caller that waits for another caller's statement on this
  // pool as for its own (a reload in flight that it takes part in); refused
  // at once as a call would be.
  platform::sql::Result<Place> Enter();

  platform::sql::Database::PoolStats MainPoolStats() const { return db_->MainPoolStats(); }

 private:
  template <class Call>
  platform::sql::Result<int64_t> guarded(Call&& call);
  std::expected<void, platform::sql::Error> take_connection_turn();
  void give_connection_turn();
  void failed(const std::string& failure);
  void probe(std::stop_token stop);

  std::shared_ptr<platform::sql::Database> db_;
  const std::string name_;
  const int64_t max_open_;
  const std::shared_ptr<GameDbCallers> all_;
  const GameDbDoor door_;

  mutable std::mutex mu_;
  std::condition_variable turn_freed_;
  std::condition_variable_any probe_wait_;
  int callers_ = 0;
  int64_t running_ = 0;
  // The first failure of the outage under way; its probe runs while it is set.
  std::optional<std::string> failure_;
  // Last: stopped and joined first, while everything it uses still exists.
  std::jthread probe_;
};

}  // namespace app::admin::game::pools
