/*
 * Sends statements to a database through two gates: Enter counts the caller in or refuses it, and
 * take_connection_turn waits for a free connection. The call itself runs without the lock. A call
 * that loses the server sets failure_, which closes both gates and starts a probe thread; the
 * probe clears it once the server answers. mu_ guards callers_, running_, failure_ and the
 * replacement of probe_.
 */
#include "app/admin/game/pools/game_db.h"

#include "platform/log/simple.h"

namespace app::admin::game::pools {

namespace sql = platform::sql;

namespace {
sql::Error NotSent(std::string why) { return {sql::Error::Kind::kConnect, "not sent, " + std::move(why)}; }
}  // namespace

// A failed exchange reloads n, so the limit is tested again on the fresh count. If two callers
// both read 31 of 32, one makes it 32 and the other then sees 32 and is refused.
bool GameDbCallers::TryTake() {
  int n = n_.load();
  do {
    if (n >= most_) return false;
  } while (!n_.compare_exchange_weak(n, n + 1));
  return true;
}

GameDatabase::GameDatabase(std::shared_ptr<sql::Database> db, std::string name, int64_t max_open,
                           std::shared_ptr<GameDbCallers> all, GameDbDoor door)
    : db_(std::move(db)),
      name_(std::move(name)),
      max_open_(max_open),
      all_(all ? std::move(all) : std::make_shared<GameDbCallers>()),
      door_(door) {}

GameDatabase::Place::~Place() {
  // A moved-from place holds null and gives nothing back, so each entry is counted down once.
  if (!db_) return;
  {
    std::lock_guard lock(db_->mu_);
    --db_->callers_;
  }
  db_->all_->Give();
}

sql::Result<GameDatabase::Place> GameDatabase::Enter() {
  std::lock_guard lock(mu_);
  if (failure_) return std::unexpected(NotSent("the server failed an earlier call: " + *failure_));
  if (callers_ >= door_.per_pool)
    return std::unexpected(NotSent(std::to_string(door_.per_pool) + " calls already wait on the server"));
  // The shared count is taken last, when nothing after it can refuse, so no refusal has to give it
  // back.
  if (!all_->TryTake())
    return std::unexpected(NotSent(std::to_string(all_->most()) + " calls already wait on the game databases"));
  ++callers_;
  return Place(this);
}

// The pool's own limit of open connections is kept here rather than in the
// pool, so that a caller waiting for one hears of an outage at once instead
// of connecting to the silent server once a connection is given back.
std::expected<void, sql::Error> GameDatabase::take_connection_turn() {
  std::unique_lock lock(mu_);
  // An outage also ends the wait, which is why failure_ is tested again before a turn is taken.
  // With max_open_ 2 and running_ 2 the caller sleeps until one call ends.
  turn_freed_.wait(lock, [&] { return failure_ || max_open_ <= 0 || running_ < max_open_; });
  if (failure_) return std::unexpected(NotSent("the server failed an earlier call: " + *failure_));
  ++running_;
  return {};
}

void GameDatabase::give_connection_turn() {
  {
    std::lock_guard lock(mu_);
    --running_;
  }
  // One freed turn serves one waiter; failed wakes them all, because an outage concerns each of
  // them.
  turn_freed_.notify_one();
}

template <class Call>
sql::Result<int64_t> GameDatabase::guarded(Call&& call) {
  // The place lives until this function returns, so a caller counts while it waits for a turn as
  // well as while it runs.
  auto place = Enter();
  if (!place) return std::unexpected(place.error());
  // A refused turn was never added to running_, so only the place is given back here.
  if (auto turn = take_connection_turn(); !turn) return std::unexpected(turn.error());
  auto r = call();
  // Before the turn goes to a waiting caller, which would otherwise try
  // the silent server itself.
  if (!r && r.error().lost) failed(r.error().message);
  give_connection_turn();
  return r;
}

sql::Result<int64_t> GameDatabase::Run(const sql::Statement& st, sql::Access access, std::string_view table,
                                       const sql::RowSink* on_row, const platform::log::Logger& log) {
  return guarded([&] { return db_->Run(st, access, table, on_row, log); });
}

sql::Result<int64_t> GameDatabase::RunInsert(const sql::Statement& st, std::string_view table, bool want_key,
                                             const platform::log::Logger& log) {
  return guarded([&] { return db_->RunInsert(st, table, want_key, log); });
}

void GameDatabase::failed(const std::string& failure) {
  std::jthread ended;  // the probe of an earlier outage, over; joined once the lock is released
  {
    std::lock_guard lock(mu_);
    // Several running calls can fail in the same outage; the first one records it and starts the
    // only probe.
    if (failure_) return;
    failure_ = failure;
    platform::log::simple::Error("[Error]game database " + name_ + " failed a call: " + failure +
                                 "; its calls fail at once until it answers again");
    ended = std::move(probe_);
    probe_ = std::jthread([this](std::stop_token stop) { probe(stop); });
  }
  turn_freed_.notify_all();
}

void GameDatabase::probe(std::stop_token stop) {
  for (;;) {
    {
      std::unique_lock lock(mu_);
      // The predicate is always false, so only the interval or a stop request ends the wait. The
      // first probe thus goes out one interval after the failure.
      probe_wait_.wait_for(lock, stop, door_.probe_every, [] { return false; });
      if (stop.stop_requested()) return;
    }
    // Goes straight to db_, because guarded would refuse the probe while failure_ is set.
    auto answer = db_->Raw({"SELECT 1"}, [](const sql::Row&) {});
    if (answer || !answer.error().lost) break;
  }
  std::lock_guard lock(mu_);
  failure_.reset();
  platform::log::simple::Info("game database " + name_ + " answers again");
}

}  // namespace app::admin::game::pools
