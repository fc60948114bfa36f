#include "platform/redis/redis.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::redis {

namespace {

timeval to_timeval(std::chrono::milliseconds d) {
  if (d.count() <= 0) d = std::chrono::milliseconds(1);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(d.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((d.count() % 1000) * 1000);
  return tv;
}

Reply convert(const redisReply* r) {
  Reply out;
  switch (r->type) {
    case REDIS_REPLY_STRING:
      out.kind = Reply::Kind::kString;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_STATUS:
      out.kind = Reply::Kind::kStatus;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ERROR:
      out.kind = Reply::Kind::kError;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_INTEGER:
      out.kind = Reply::Kind::kInteger;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_ARRAY:
      out.kind = Reply::Kind::kArray;
      out.elements.reserve(r->elements);
      for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(convert(r->element[i]));
      break;
    default:
      out.kind = Reply::Kind::kNil;
      break;
  }
  return out;
}

struct HostPort {
  std::string host;
  int port = 0;
};

std::expected<HostPort, std::string> split_addr(const std::string& addr) {
  auto colon = addr.rfind(':');
  if (colon == std::string::npos || colon + 1 == addr.size())
    return std::unexpected("address " + addr + ": missing port");
  HostPort hp;
  hp.host = addr.substr(0, colon);
  if (hp.host.size() >= 2 && hp.host.front() == '[' && hp.host.back() == ']')
    hp.host = hp.host.substr(1, hp.host.size() - 2);
  if (hp.host.empty()) hp.host = "localhost";
  auto port_text = std::string_view(addr).substr(colon + 1);
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), hp.port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || hp.port <= 0 || hp.port > 65535)
    return std::unexpected("address " + addr + ": invalid port");
  return hp;
}

// The context's own error text, made readable for a timeout.
std::string context_error(const redisContext* c) {
  if (c->err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK)) return "i/o timeout";
  if (c->err == REDIS_ERR_EOF) return "connection closed by the server";
  return c->errstr;
}

}  // namespace

struct Client::Pool {
  Options options;
  HostPort target;
  std::mutex mu;
  std::condition_variable freed;
  std::vector<redisContext*> idle;
  int open = 0;

  ~Pool() {
    for (auto* c : idle) redisFree(c);
  }

  Error io_error(const std::string& what) const { return Error{"redis " + options.addr + ": " + what, false}; }

  // One command on one connection. `healthy` turns false when the connection
  // must not be used again (broken, timed out, or out of step with the server).
  std::expected<Reply, Error> exec(redisContext* c, const std::vector<std::string>& argv, bool& healthy) const {
    std::vector<const char*> ptrs;
    std::vector<size_t> lens;
    ptrs.reserve(argv.size());
    lens.reserve(argv.size());
    for (const auto& a : argv) {
      ptrs.push_back(a.data());
      lens.push_back(a.size());
    }
    void* raw = redisCommandArgv(c, static_cast<int>(argv.size()), ptrs.data(), lens.data());
    if (raw == nullptr) {
      healthy = false;
      return std::unexpected(io_error(context_error(c)));
    }
    auto* r = static_cast<redisReply*>(raw);
    Reply reply = convert(r);
    freeReplyObject(r);
    if (reply.kind == Reply::Kind::kError) return std::unexpected(Error{reply.text, true});
    return reply;
  }

  std::expected<redisContext*, Error> dial() const {
    timeval tv = to_timeval(options.dial_timeout);
    redisContext* c = options.network == "unix" ? redisConnectUnixWithTimeout(options.addr.c_str(), tv)
                                                : redisConnectWithTimeout(target.host.c_str(), target.port, tv);
    if (c == nullptr) return std::unexpected(io_error("cannot allocate a connection"));
    if (c->err) {
      auto e = io_error("connect: " + context_error(c));
      redisFree(c);
      return std::unexpected(e);
    }
    redisSetTimeout(c, to_timeval(options.read_timeout));
    if (options.network != "unix") redisEnableKeepAlive(c);
    bool healthy = true;
    if (!options.password.empty()) {
      std::vector<std::string> auth{"AUTH"};
      if (!options.username.empty()) auth.push_back(options.username);
      auth.push_back(options.password);
      if (auto r = exec(c, auth, healthy); !r) {
        redisFree(c);
        return std::unexpected(Error{"redis " + options.addr + ": AUTH: " + r.error().message, false});
      }
    }
    if (options.db != 0) {
      if (auto r = exec(c, {"SELECT", std::to_string(options.db)}, healthy); !r) {
        redisFree(c);
        return std::unexpected(Error{"redis " + options.addr + ": SELECT: " + r.error().message, false});
      }
    }
    return c;
  }

  std::expected<redisContext*, Error> borrow() {
    std::unique_lock lock(mu);
    auto deadline = std::chrono::steady_clock::now() + options.read_timeout + std::chrono::seconds(1);
    for (;;) {
      if (!idle.empty()) {
        redisContext* c = idle.back();
        idle.pop_back();
        return c;
      }
      if (open < options.pool_size) {
        ++open;
        lock.unlock();
        auto c = dial();
        if (!c) {
          lock.lock();
          --open;
          freed.notify_one();
        }
        return c;
      }
      if (freed.wait_until(lock, deadline) == std::cv_status::timeout && idle.empty() && open >= options.pool_size)
        return std::unexpected(io_error("connection pool timeout"));
    }
  }

  void give_back(redisContext* c, bool healthy) {
    {
      std::lock_guard lock(mu);
      if (healthy) {
        idle.push_back(c);
      } else {
        redisFree(c);
        --open;
      }
    }
    freed.notify_one();
  }

  std::expected<Reply, Error> run(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
    Error last;
    for (int attempt = 0; attempt <= options.max_retries; ++attempt) {
      auto c = borrow();
      if (!c) {
        last = c.error();
        continue;
      }
      bool healthy = true;
      if (wait.count() > 0) redisSetTimeout(*c, to_timeval(options.read_timeout + wait));
      auto r = exec(*c, argv, healthy);
      if (wait.count() > 0 && healthy) redisSetTimeout(*c, to_timeval(options.read_timeout));
      give_back(*c, healthy);
      if (r || r.error().from_server) return r;
      last = r.error();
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
  if (options.pool_size <= 0)
    options.pool_size = 10 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (options.max_retries < 0) options.max_retries = 0;

  auto pool = std::make_unique<Pool>();
  if (options.network != "unix") {
    auto hp = split_addr(options.addr);
    if (!hp) return std::unexpected(Error{"redis: " + hp.error(), false});
    pool->target = *hp;
  }
  pool->options = std::move(options);
  auto first = pool->borrow();
  if (!first) return std::unexpected(first.error());
  pool->give_back(*first, true);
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
  return pool_->run(argv, std::max(wait, std::chrono::milliseconds(1)));
}

const std::string& Client::Addr() const { return pool_->options.addr; }
const Options& Client::options() const { return pool_->options; }

int Client::OpenConnections() const {
  std::lock_guard lock(pool_->mu);
  return pool_->open;
}

}  // namespace platform::redis
