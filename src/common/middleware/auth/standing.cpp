#include "common/middleware/auth/standing.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/result/result.h"
#include "platform/sql/row.h"

namespace common::middleware {

namespace sql = platform::sql;

namespace {

using Clock = std::chrono::steady_clock;

// The user's live row and its role's live row, when there are.
struct Held {
  std::string user_status;
  int64_t user_role_id = 0;
  int64_t role_id = 0;  // 0: no live role of that id
  std::string role_key, role_status;
};

platform::Result<std::optional<Held>> read_held(sql::Database& db, int64_t user_id, const platform::log::Logger& log) {
  const sql::Statement st{
      "SELECT sys_user.status, sys_user.role_id, sys_role.role_id, sys_role.role_key, sys_role.status FROM sys_user "
      "LEFT JOIN sys_role ON sys_role.role_id = sys_user.role_id AND sys_role.deleted_at IS NULL WHERE "
      "sys_user.user_id = ? AND sys_user.deleted_at IS NULL",
      {sql::Value{user_id}}};
  std::optional<Held> held;
  auto read = db.Raw(
      st,
      [&](const sql::Row& row) {
        if (held) return;
        auto text = [&](std::size_t i) { return row.IsNull(i) ? std::string() : row.Text(i); };
        auto number = [&](std::size_t i) { return row.IsNull(i) ? int64_t{0} : row.Int(i); };
        held = Held{text(0), number(1), number(2), text(3), text(4)};
      },
      log);
  if (!read) return std::unexpected(read.error().message);
  return held;
}

Standing judge(const std::optional<Held>& held, const TokenHolder& holder) {
  auto refused = [](std::string why) { return Standing{false, std::move(why)}; };
  if (!held) return refused("the user no longer exists");
  if (held->user_status != "2") return refused("the user is disabled");
  if (held->user_role_id != holder.role_id) return refused("the role is no longer the user's");
  if (held->role_id == 0) return refused("the role no longer exists");
  if (held->role_key != holder.role_key) return refused("the role's key has changed");
  if (held->role_status == "1") return refused("the role is disabled");
  return {true, {}};
}

}  // namespace

struct Standings::Kept {
 public:
  explicit Kept(std::shared_ptr<const global::AccessGeneration> access) : access_(std::move(access)) {}

  platform::Result<std::optional<Held>> Get(const std::shared_ptr<sql::Database>& db, int64_t user_id,
                                            const platform::log::Logger& log) {
    std::unique_lock lock(mu_);
    for (;;) {
      PerDb& per = per_db(db);
      auto it = per.users.find(user_id);
      if (it != per.users.end() && Clock::now() - it->second.read_at < kStandingAge) return it->second.held;
      if (!per.reading.contains(user_id)) break;
      // Another request reads it anew: what was read before still serves.
      if (it != per.users.end()) return it->second.held;
      read_done_.wait(lock);
    }
    per_db(db).reading.insert(user_id);
    const uint64_t generation = generation_;
    const Clock::time_point started = Clock::now();
    lock.unlock();
    platform::Result<std::optional<Held>> read;
    try {
      read = read_held(*db, user_id, log);
    } catch (...) {
      finish(db, user_id);
      throw;
    }
    lock.lock();
    finish_locked(db, user_id);
    PerDb& per = per_db(db);
    if (read) {
      // A change heard of during the read may have come after it.
      if (generation_ == generation) {
        if (per.users.size() >= kMaxUsers) per.users.clear();
        per.users[user_id] = Known{*read, started};
      }
      return read;
    }
    if (auto it = per.users.find(user_id); it != per.users.end()) {
      // Nothing can change it through a database that cannot be reached:
      // it serves for another age, so that an outage costs one try (and
      // one line) per user and age, not one per request.
      log.Warn("the token's user could not be read again, the last read serves: " + read.error().text);
      it->second.read_at = Clock::now();
      return it->second.held;
    }
    return std::unexpected(read.error());
  }

 private:
  static constexpr size_t kMaxUsers = 65536;
  struct Known {
    std::optional<Held> held;
    Clock::time_point read_at;
  };
  struct PerDb {
    std::weak_ptr<sql::Database> db;
    std::unordered_map<int64_t, Known> users;
    std::unordered_set<int64_t> reading;
  };

  // The entry of `db`, emptied of every user when the access generation
  // moved; a handle that took the address of one gone gets a new entry.
  PerDb& per_db(const std::shared_ptr<sql::Database>& db) {
    if (const uint64_t now = access_->Now(); now != generation_) {
      generation_ = now;
      for (auto& [_, per] : dbs_) per.users.clear();
    }
    auto it = dbs_.find(db.get());
    if (it != dbs_.end() && !it->second.db.owner_before(db) && !db.owner_before(it->second.db)) return it->second;
    // Handles are few and live long: the entries of those gone go when a
    // new one comes.
    std::erase_if(dbs_, [](const auto& e) { return e.second.db.expired(); });
    PerDb& per = dbs_[db.get()];
    per = PerDb{.db = db};
    return per;
  }
  void finish_locked(const std::shared_ptr<sql::Database>& db, int64_t user_id) {
    per_db(db).reading.erase(user_id);
    read_done_.notify_all();
  }
  void finish(const std::shared_ptr<sql::Database>& db, int64_t user_id) {
    std::lock_guard lock(mu_);
    finish_locked(db, user_id);
  }

  const std::shared_ptr<const global::AccessGeneration> access_;
  std::mutex mu_;
  std::condition_variable read_done_;
  std::map<const sql::Database*, PerDb> dbs_;
  uint64_t generation_ = 0;
};

Standings::Standings(std::shared_ptr<const global::AccessGeneration> access)
    : kept_(std::make_unique<Kept>(std::move(access))) {}

Standings::~Standings() = default;

platform::Result<Standing> Standings::Of(const std::shared_ptr<sql::Database>& db, const TokenHolder& holder,
                                         const platform::log::Logger& log) {
  return kept_->Get(db, holder.user_id, log).transform([&](const std::optional<Held>& held) {
    return judge(held, holder);
  });
}

}  // namespace common::middleware
