/*
 * Turns hiredis's C calls into owned values and errors. The dial functions create a context, pass
 * it through one shared check that also sets its read and write limits, and wrap it in a
 * Connection that frees it. Replies are copied in full before hiredis's own are freed, so a Reply
 * never points into library memory. A call that gets no reply clears the healthy flag, and later
 * calls then fail without touching the socket.
 */
#include "platform/redis/connection.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <utility>

#include "platform/socket/socket.h"

namespace platform::redis {

namespace {

// Splits the limit into whole seconds and microseconds: 2500 ms becomes 2 s and 500000 us. Zero or
// less is raised to 1 ms, because a zero timeval tells a socket to wait without limit.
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
      // Copied by length and not up to a zero byte, so binary values survive whole.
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
    // Nil replies land here, and so does a reply type without a case above, which therefore reads
    // as absent.
    default:
      out.kind = Reply::Kind::kNil;
      break;
  }
  return out;
}

// The context's own error text, made readable for a timeout.
std::string context_error(const redisContext* c) {
  // Relies on errno still being the one the failed call left, so this has to run before anything
  // else that may change it.
  if (c->err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK)) return "i/o timeout";
  if (c->err == REDIS_ERR_EOF) return "connection closed by the server";
  return c->errstr;
}

// A dialled context ready for commands, or the reason it is not.
platform::Result<redisContext*> checked(redisContext* c, std::chrono::milliseconds io_timeout, bool tcp) {
  if (c == nullptr) return std::unexpected("cannot allocate a connection");
  if (c->err) {
    // The text is copied first, since redisFree releases the context that holds it.
    std::string e = context_error(c);
    redisFree(c);
    return std::unexpected(std::move(e));
  }
  redisSetTimeout(c, to_timeval(io_timeout));
  if (tcp) redisEnableKeepAlive(c);
  return c;
}

}  // namespace

platform::Result<HostPort> SplitAddr(const std::string& addr) {
  // Splitting at the last colon keeps those inside an IPv6 host: "[::1]:6379" gives "[::1]" and
  // "6379", and the brackets are then removed.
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
  // The number must use up the whole rest of the address: "6379x" stops the parse early and is
  // refused, as are 0 and 70000.
  if (ec != std::errc() || end != port_text.data() + port_text.size() || hp.port <= 0 || hp.port > 65535)
    return std::unexpected("address " + addr + ": invalid port");
  return hp;
}

platform::Result<Connection> Connection::DialTcp(const HostPort& target, std::chrono::milliseconds dial_timeout,
                                                 std::chrono::milliseconds io_timeout) {
  auto c =
      checked(redisConnectWithTimeout(target.host.c_str(), target.port, to_timeval(dial_timeout)), io_timeout, true);
  return c.transform([](redisContext* ctx) { return Connection(ctx); });
}

platform::Result<Connection> Connection::DialUnix(const std::string& path, std::chrono::milliseconds dial_timeout,
                                                  std::chrono::milliseconds io_timeout) {
  auto c = checked(redisConnectUnixWithTimeout(path.c_str(), to_timeval(dial_timeout)), io_timeout, false);
  return c.transform([](redisContext* ctx) { return Connection(ctx); });
}

// The source is left with a null context, so its destructor frees nothing and its commands fail,
// even though its healthy flag is unchanged.
Connection::Connection(Connection&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), healthy_(other.healthy_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (context_) redisFree(context_);
    context_ = std::exchange(other.context_, nullptr);
    healthy_ = other.healthy_;
  }
  return *this;
}

Connection::~Connection() {
  if (context_) redisFree(context_);
}

std::expected<Reply, Error> Connection::Do(const std::vector<std::string>& argv) {
  if (!healthy_ || context_ == nullptr) return std::unexpected(Error{"connection is broken", false});
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  ptrs.reserve(argv.size());
  lens.reserve(argv.size());
  for (const auto& a : argv) {
    ptrs.push_back(a.data());
    lens.push_back(a.size());
  }
  void* raw = redisCommandArgv(context_, static_cast<int>(argv.size()), ptrs.data(), lens.data());
  // After a timeout the answer may still arrive and would be taken for the next command's, so the
  // connection must not be used again.
  if (raw == nullptr) {
    healthy_ = false;
    return std::unexpected(Error{context_error(context_), false});
  }
  auto* r = static_cast<redisReply*>(raw);
  Reply reply = convert(r);
  freeReplyObject(r);
  // The error reply was read to its end, so the stream is still in step and the healthy flag stays
  // set.
  if (reply.kind == Reply::Kind::kError) return std::unexpected(Error{std::move(reply.text), true});
  return reply;
}

bool Connection::StillOpen() const {
  return healthy_ && context_ != nullptr && platform::socket::IdleAndOpen(context_->fd);
}

std::expected<Reply, Error> Connection::Receive() {
  if (!healthy_ || context_ == nullptr) return std::unexpected(Error{"connection is broken", false});
  void* raw = nullptr;
  if (redisGetReply(context_, &raw) != REDIS_OK || raw == nullptr) {
    healthy_ = false;
    return std::unexpected(Error{context_error(context_), false});
  }
  auto* r = static_cast<redisReply*>(raw);
  // Unlike in Do, a server error comes back here as a value of kind kError, so the caller has to
  // look at the kind.
  Reply reply = convert(r);
  freeReplyObject(r);
  return reply;
}

void Connection::SetTimeout(std::chrono::milliseconds timeout) {
  if (context_) redisSetTimeout(context_, to_timeval(timeout));
}

}  // namespace platform::redis
