/*
 * Lends pooled connections out for one command at a time. Client fills in and checks the options
 * and opens a first connection; its commands then go through the pool's run, which borrows, sends,
 * gives back, and tries again only if the connection failed. The idle list and the slot count are
 * shared between calling threads under one mutex. Dialling and command traffic happen outside that
 * mutex, so a slow server does not keep other threads from the pool.
 */
#include "platform/redis/redis.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::redis {

struct Client::Pool {
  Options options;
  HostPort target;
  std::mutex mu;
  std::condition_variable freed;
  std::vector<Connection> idle;
  // Counts slots, whether idle, lent out or still being dialled. It is raised before the dial
  // starts, so callers dialling at the same time cannot exceed pool_size together: at 9 of 10, one
  // caller takes the last slot and the next one waits.
  int open = 0;

  Error io_error(const std::string& what) const { return Error{"redis " + options.addr + ": " + what, false}; }

  std::expected<Connection, Error> dial() const {
    auto c = options.network == "unix" ? Connection::DialUnix(options.addr, options.dial_timeout, options.read_timeout)
                                       : Connection::DialTcp(target, options.dial_timeout, options.read_timeout);
    if (!c) return std::unexpected(io_error("connect: " + c.error().text));
    if (!options.password.empty()) {
      std::vector<std::string> auth{"AUTH"};
      if (!options.username.empty()) auth.push_back(options.username);
      auth.push_back(options.password);
      // A refusal is passed on with from_server false, so the caller sees a connection that could
      // not be set up and not an answer to its own command.
      if (auto r = c->Do(auth); !r)
        return std::unexpected(Error{"redis " + options.addr + ": AUTH: " + r.error().message, false});
    }
    if (options.db != 0) {
      if (auto r = c->Do({"SELECT", std::to_string(options.db)}); !r)
        return std::unexpected(Error{"redis " + options.addr + ": SELECT: " + r.error().message, false});
    }
    return std::move(*c);
  }

  // Dials for a slot already counted in `open`; a failure frees the slot.
  std::expected<Connection, Error> dial_counted() {
    auto c = dial();
    if (!c) {
      std::lock_guard lock(mu);
      --open;
      freed.notify_one();
    }
    return c;
  }

  std::expected<Connection, Error> borrow() {
    std::unique_lock lock(mu);
    // One deadline covers the whole wait, so being woken in vain does not extend it. With the
    // default read timeout of 3 s a caller stops waiting for a slot after about 4 s; dialling
    // comes on top.
    auto deadline = std::chrono::steady_clock::now() + options.read_timeout + std::chrono::seconds(1);
    for (;;) {
      if (!idle.empty()) {
        Connection c = std::move(idle.back());
        idle.pop_back();
        lock.unlock();
        if (c.StillOpen()) return c;
        // Closed by the server while idle: a new connection takes its place
        // (its slot stays counted), so a restarted server is used again.
        return dial_counted();
      }
      if (open < options.pool_size) {
        ++open;
        lock.unlock();
        return dial_counted();
      }
      // The timeout alone is not a failure: a connection or slot that came free at the same moment
      // is still taken on the next turn of the loop.
      if (freed.wait_until(lock, deadline) == std::cv_status::timeout && idle.empty() && open >= options.pool_size)
        return std::unexpected(io_error("connection pool timeout"));
    }
  }

  void give_back(Connection c) {
    std::optional<Connection> closing;  // closed outside the lock
    {
      std::lock_guard lock(mu);
      if (c.healthy()) {
        idle.push_back(std::move(c));
      } else {
        closing.emplace(std::move(c));
        --open;
      }
    }
    // Either outcome serves one waiter, which finds an idle connection or a free slot to dial for.
    freed.notify_one();
  }

  std::expected<Reply, Error> run(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
    Error last;
    // With max_retries at 2 there are up to three tries, without a pause, and a failed borrow uses
    // one up. A command whose reply was lost may already have taken effect on the server, so
    // retries suit commands that may run twice.
    for (int attempt = 0; attempt <= options.max_retries; ++attempt) {
      auto c = borrow();
      if (!c) {
        last = c.error();
        continue;
      }
      if (wait.count() > 0) c->SetTimeout(options.read_timeout + wait);
      auto r = c->Do(argv);
      // The longer limit must not go back to the pool with the connection, where the next ordinary
      // command would inherit it. A broken connection is closed by give_back, so its limit no
      // longer matters.
      if (wait.count() > 0 && c->healthy()) c->SetTimeout(options.read_timeout);
      give_back(std::move(*c));
      // An error reply is the server's definite answer, so it is returned at once and uses no
      // further try.
      if (r || r.error().from_server) return r;
      last = io_error(r.error().message);
    }
    return std::unexpected(last);
  }
};

Client::Client(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}
Client::~Client() = default;

std::expected<std::shared_ptr<Client>, Error> Client::Connect(const Options& given) {
  Options options = given;
  if (options.network.empty()) options.network = "tcp";
  if (options.addr.empty()) options.addr = options.network == "unix" ? "/tmp/redis.sock" : "localhost:6379";
  if (options.tls)
    return std::unexpected(
        Error{"redis " + options.addr + ": TLS is not available: this build's Redis client library has no TLS support",
              false});
  if (options.network != "tcp" && options.network != "tcp4" && options.network != "tcp6" && options.network != "unix")
    return std::unexpected(Error{"redis: unknown network \"" + options.network + "\"", false});
  // hardware_concurrency may return 0 when the count is unknown, so at least one CPU is assumed: 8
  // CPUs give 80 connections, an unknown count gives 10.
  if (options.pool_size <= 0)
    options.pool_size = 10 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (options.max_retries < 0) options.max_retries = 0;

  auto pool = std::make_unique<Pool>();
  if (options.network != "unix") {
    auto hp = SplitAddr(options.addr);
    if (!hp) return std::unexpected(Error{"redis: " + hp.error().text, false});
    pool->target = *hp;
  }
  pool->options = std::move(options);
  // This dial happens outside run, so max_retries does not apply and a single failure makes
  // Connect fail.
  auto first = pool->borrow();
  if (!first) return std::unexpected(first.error());
  pool->give_back(std::move(*first));
  return std::shared_ptr<Client>(new Client(std::move(pool)));
}

std::expected<Reply, Error> Client::Do(const std::vector<std::string>& argv) {
  return pool_->run(argv, std::chrono::milliseconds(0));
}

std::expected<Reply, Error> Client::Do(std::initializer_list<std::string_view> argv) {
  std::vector<std::string> copy;
  copy.reserve(argv.size());
  for (auto a : argv) copy.emplace_back(a);
  return pool_->run(copy, std::chrono::milliseconds(0));
}

std::expected<Reply, Error> Client::DoBlocking(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
  // run takes a zero wait to mean an ordinary command, so the wait is kept at 1 ms or more. A wait
  // of 5 s with a read timeout of 3 s lets the read last 8 s.
  return pool_->run(argv, std::max(wait, std::chrono::milliseconds(1)));
}

const std::string& Client::Addr() const { return pool_->options.addr; }
const Options& Client::options() const { return pool_->options; }

int Client::OpenConnections() const {
  std::lock_guard lock(pool_->mu);
  return pool_->open;
}

}  // namespace platform::redis
