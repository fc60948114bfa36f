/*
 * Runs Redis commands over a limited set of reusable connections. Do borrows a connection, sends
 * the command and gives the connection back; the typed getters and setters build on Do and
 * interpret its reply. Idle connections sit in a deque with the freshest in front, so borrowing
 * takes from the front while expiry and trimming take from the back. Each path that discards a
 * connection lowers active_ under mu_, and network round trips run with the lock released.
 */
#include "app/admin/game/pools/redis_pool.h"

#include <algorithm>
#include <optional>

#include "common/service/error.h"
#include "platform/json/record.h"
#include "platform/log/simple.h"

namespace app::admin::game::pools {

namespace {

using platform::redis::Connection;
using platform::redis::Reply;
using Clock = std::chrono::steady_clock;

// The settings give no time limits; without them a silent server would hold
// a request's worker for good.
constexpr std::chrono::milliseconds kDialTimeout{5000};
constexpr std::chrono::milliseconds kIoTimeout{10000};

std::string_view kind_name(Reply::Kind kind) {
  switch (kind) {
    case Reply::Kind::kNil:
      return "nil";
    case Reply::Kind::kString:
      return "string";
    case Reply::Kind::kStatus:
      return "status";
    case Reply::Kind::kInteger:
      return "integer";
    case Reply::Kind::kArray:
      return "array";
    case Reply::Kind::kError:
      return "error";
  }
  return "unknown";
}

std::unexpected<common::service::Error> unexpected_reply(std::string_view command, const Reply& reply) {
  return common::service::Fault("unexpected " + std::string(kind_name(reply.kind)) + " reply to " +
                                std::string(command));
}

// A stored value as an error quotes it: short, printable.
std::string shown(std::string_view value) {
  constexpr size_t kShown = 32;
  std::string out = "\"";
  for (size_t i = 0; i < value.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // Control characters, quotes and backslashes become '?', so a"b is quoted as "a?b"; bytes from
    // 0x80 up pass unchanged.
    out += c < 0x20 || c == 0x7f || c == '"' || c == '\\' ? '?' : static_cast<char>(c);
  }
  if (value.size() > kShown) out += "...";
  return out + "\"";
}

}  // namespace

RedisPool::RedisPool(RedisConfig config) : config_(std::move(config)) {}

common::service::Result<Connection> RedisPool::Dial() const {
  platform::log::simple::Info("[redisPool]创建一个redis连接");
  auto target = platform::redis::SplitAddr(config_.Addr);
  auto conn = target.and_then(
      [](const platform::redis::HostPort& t) { return Connection::DialTcp(t, kDialTimeout, kIoTimeout); });
  if (!conn) {
    // A failure to split the address and a failed connect both end here, since and_then passes the
    // first error through.
    const std::string err = "dial tcp " + config_.Addr + ": " + conn.error().text;
    platform::log::simple::Error("[redisPool] dial tcp:" + config_.Addr + " err " + err);
    return std::unexpected(err);
  }
  if (!config_.AuthPwd.empty()) {
    // The server's refusal never quotes the password it was given.
    if (auto r = conn->Do({"AUTH", config_.AuthPwd}); !r) return std::unexpected("AUTH: " + r.error().message);
  }
  // twemproxy does not support SELECT, so behind it DBIndex is not used.
  if (!config_.TwemProxySupport) {
    if (auto r = conn->Do({"SELECT", std::to_string(config_.DBIndex)}); !r) {
      platform::log::simple::Error("[redisPool] Do tcp:" + config_.Addr + " err " + r.error().message);
      return std::unexpected("SELECT: " + r.error().message);
    }
  }
  return std::move(*conn);
}

common::service::Result<Connection> RedisPool::Borrow() {
  std::vector<Idle> stale;  // closed after the lock is released
  std::unique_lock lock(mu_);
  // Counted in seconds; 0 or less turns expiry off.
  if (config_.IdleTimeout > 0) {
    const auto oldest_kept = Clock::now() - std::chrono::seconds(config_.IdleTimeout);
    // The oldest entry is at the back, so the loop can stop at the first one young enough. With
    // IdleTimeout 60, a connection returned 61 seconds ago is dropped and one returned 59 seconds
    // ago stays, as do those in front of it.
    while (!idle_.empty() && idle_.back().since < oldest_kept) {
      stale.push_back(std::move(idle_.back()));
      idle_.pop_back();
      --active_;
    }
  }
  while (!idle_.empty()) {
    {
      // The inner block ends before the lock is taken again, so a connection that fails its PING
      // is closed outside the lock.
      Connection conn = std::move(idle_.front().conn);
      idle_.pop_front();
      lock.unlock();
      // The server may have closed it while it lay idle.
      if (conn.Do({"PING"})) return conn;
    }
    // Other threads may have changed idle_ during the PING, so the loop tests it afresh. The dead
    // connection counted in active_ until now.
    lock.lock();
    --active_;
  }
  // A MaxActive of 0 or less means no limit. With MaxActive 2 and two connections lent, a third
  // Borrow fails here.
  if (config_.MaxActive > 0 && active_ >= config_.MaxActive) return std::unexpected("connection pool exhausted");
  ++active_;  // counted while dialling, so the limit holds under a burst
  lock.unlock();
  auto conn = Dial();
  // Returns the slot reserved above; otherwise repeated dial failures would use up MaxActive with
  // no connection open.
  if (!conn) {
    lock.lock();
    --active_;
  }
  return conn;
}

void RedisPool::GiveBack(Connection conn) {
  std::optional<Connection> closing;  // closed after the lock is released
  // Locked after closing is declared, so the lock is destroyed first and the connection closes
  // without holding up other threads.
  std::lock_guard lock(mu_);
  if (!conn.healthy()) {
    closing.emplace(std::move(conn));
    --active_;
    return;
  }
  // The time is read under the lock, so entries stay ordered from newest to oldest, which the
  // expiry loop in Borrow relies on.
  idle_.push_front({std::move(conn), Clock::now()});
  // With MaxIdle 2, a third idle connection pushes out the oldest. At 0 or less the one just
  // returned is itself removed.
  if (static_cast<int>(idle_.size()) > std::max(config_.MaxIdle, 0)) {
    closing.emplace(std::move(idle_.back().conn));
    idle_.pop_back();
    --active_;
  }
}

common::service::Result<Reply> RedisPool::Do(const std::vector<std::string>& argv) {
  return Borrow().and_then([&](platform::redis::Connection conn) -> common::service::Result<Reply> {
    auto reply = conn.Do(argv);
    // Done before the reply is examined, so a failed command still frees its slot; GiveBack
    // decides by healthy() whether the connection is kept.
    GiveBack(std::move(conn));
    if (!reply) return common::service::Fault(reply.error().message);
    return std::move(*reply);
  });
}

common::service::Result<> RedisPool::Set(std::string_view key, std::string_view value) {
  return Do({"SET", std::string(key), std::string(value)}).transform([](const Reply&) {});
}

common::service::Result<> RedisPool::Del(std::string_view key) {
  return Do({"DEL", std::string(key)}).transform([](const Reply&) {});
}

common::service::Result<std::string> RedisPool::GetString(std::string_view key) {
  return Do({"GET", std::string(key)}).and_then([](Reply r) -> common::service::Result<std::string> {
    switch (r.kind) {
      case Reply::Kind::kNil:
        return std::string();
      case Reply::Kind::kString:
      case Reply::Kind::kStatus:
        return std::move(r.text);
      default:
        return unexpected_reply("GET", r);
    }
  });
}

common::service::Result<int64_t> RedisPool::GetInt64(std::string_view key) {
  return Do({"GET", std::string(key)}).and_then([](const Reply& r) -> common::service::Result<int64_t> {
    switch (r.kind) {
      case Reply::Kind::kNil:
        return 0;
      case Reply::Kind::kInteger:
        return r.integer;
      case Reply::Kind::kString:
      case Reply::Kind::kStatus: {
        int64_t value = 0;
        if (platform::record::from_text(r.text, value)) return value;
        return std::unexpected("parsing " + shown(r.text) + ": not a decimal integer");
      }
      default:
        return unexpected_reply("GET", r);
    }
  });
}

int RedisPool::ActiveCount() const {
  std::lock_guard lock(mu_);
  return active_;
}

int RedisPool::IdleCount() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(idle_.size());
}

}  // namespace app::admin::game::pools
