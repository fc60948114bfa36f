// A connection's road on its I/O thread: the request read, the front run,
// the answers written from there, the read and write limits, the close.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/after_answer.h"
#include "platform/http/session/session.h"
#include "platform/http/upgrade.h"
#include "platform/log/log.h"
#include "platform/memory/memory.h"

namespace platform::http::session {

template <class Stream>
Session<Stream>::~Session() {
  if (id_) server_->remove_session(id_);
  // Nobody touches it any more: the last holder let go of it.
  if (detached_) ::close(socket_fd_);
}

template <class Stream>
void Session<Stream>::start() {
  id_ = server_->add_session(this->weak_from_this());
  try {
    remote_ = raw_socket(stream_).remote_endpoint();
    remote_address_ = peer_address(remote_);
  } catch (const std::exception&) {
    return;  // the peer is gone already
  }
  socket_fd_ = raw_socket(stream_).native_handle();
  if constexpr (!kTls) {
    // sendfile has no flag of its own for it.
    beast::error_code ec;
    raw_socket(stream_).native_non_blocking(true, ec);
    if (ec) return;
  }
  // A stop that began while this connection was being set up: leave at once.
  if (server_->shutting_down) return;
  net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->begin(); });
}

template <class Stream>
void Session<Stream>::close_if_idle() {
  net::post(stream_.get_executor(), [self = this->shared_from_this()] {
    switch (self->owner_.Now()) {
      case Holder::kParked:
        return self->end_parked();
      case Holder::kWorker:
        return;  // a worker's connection closes after its answer (see park)
      case Holder::kIoThread:
        break;
    }
    const bool between = self->idle_ && self->buffer_.size() == 0;
    if (between && !self->gone_) self->close_now();
  });
}

template <class Stream>
void Session<Stream>::begin() {
  if constexpr (kTls) {
    stream_expires_after(server_->options.read_timeout);
    stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return self->close_now();
      self->read_request();
    });
  } else {
    read_request();
  }
}

// Reading a request: the header under one read deadline, the body
// under another, each set once, so a client that trickles bytes cannot
// stretch either. What the reader refuses is answered, then closed.
// `from`: when the wait for the request began (the previous answer's end).
template <class Stream>
void Session<Stream>::read_request(std::chrono::steady_clock::time_point from) {
  if (server_->shutting_down && buffer_.size() == 0) return close_now();
  if (buffer_.size() == 0 && buffer_.capacity() > kIdleBuffer) buffer_.shrink_to_fit();
  reader_.emplace(RequestReader::Limits{server_->options.header_limit, server_->options.body_limit});
  header_handled_ = false;
  idle_ = true;
  read_within(server_->options.read_timeout, from);
  take_buffered();
}

// Reads run under a deadline of the session's own, set once per step
// (header, body, linger): the stream's own timer would be armed
// and cancelled again, at a cost, for each of the hundreds of reads of
// a large body. Writes keep the stream's timer.
//
// Moving the deadline later leaves the wait in flight alone: when it ends
// it waits again for what is left, so a keep-alive connection does not
// arm and cancel a timer for every request (each takes the I/O threads'
// shared timer lock, which under a flood makes the tail).
template <class Stream>
void Session<Stream>::read_within(std::chrono::steady_clock::duration limit,
                                  std::chrono::steady_clock::time_point from) {
  if (stream_timed_) {
    beast::get_lowest_layer(stream_).expires_never();
    stream_timed_ = false;
  }
  read_until_ = from + limit;
  if (deadline_waiting_ && read_deadline_.expiry() <= read_until_) return;
  wait_for_deadline();
}

template <class Stream>
void Session<Stream>::wait_for_deadline() {
  read_deadline_.expires_at(read_until_);
  deadline_waiting_ = true;
  read_deadline_.async_wait([weak = this->weak_from_this(), wait = ++deadline_wait_](beast::error_code ec) {
    auto self = weak.lock();
    // A wait replaced by an earlier deadline ends as well: the new one counts.
    if (!self || wait != self->deadline_wait_) return;
    if (self->gone_) return;
    self->deadline_waiting_ = false;
    if (!ec) self->on_deadline();
  });
}

// The read limit (or a file body's write limit) reaching the connection,
// whoever holds it.
template <class Stream>
void Session<Stream>::on_deadline() {
  const auto now = std::chrono::steady_clock::now();
  if (read_until_ > now) return wait_for_deadline();
  // A parked connection waits for the next request from the answer's
  // end; while a worker has it, that end is later still.
  switch (owner_.Now()) {
    case Holder::kWorker:
      read_until_ = now + server_->options.read_timeout;
      return wait_for_deadline();
    case Holder::kParked:
      read_until_ = answered_at() + server_->options.read_timeout;
      if (read_until_ > now) return wait_for_deadline();
      return end_parked();
    case Holder::kIoThread:
      break;
  }
  if (sending_file_) {
    cut_short(file_->Size() - file_offset_);
    return close_now();
  }
  if (reading_) close_now();
}

// The stream's own time limit, for writes and the TLS handshake;
// read_within lifts it again.
template <class Stream>
void Session<Stream>::stream_expires_after(std::chrono::steady_clock::duration limit) {
  beast::get_lowest_layer(stream_).expires_after(limit);
  stream_timed_ = true;
}

// One read into the buffer; `then` gets the outcome on the I/O thread.
template <class Stream>
template <class Then>
void Session<Stream>::read_some(std::size_t size, Then then) {
  reading_ = true;
  stream_.async_read_some(buffer_.prepare(size), [self = this->shared_from_this(), then = std::move(then)](
                                                     beast::error_code ec, std::size_t n) mutable {
    self->reading_ = false;
    self->buffer_.commit(n);
    then(ec);
  });
}

// Hands the buffered bytes to the reader and goes on from where that
// leaves the request.
template <class Stream>
void Session<Stream>::take_buffered() {
  const auto data = buffer_.data();
  buffer_.consume(reader_->Feed({static_cast<const char*>(data.data()), data.size()}));
  go_on();
}

template <class Stream>
void Session<Stream>::go_on() {
  using Stage = RequestReader::Stage;
  if (reader_->Started()) idle_ = false;
  switch (reader_->stage()) {
    case Stage::kHeader:
      return input_ended_ ? end_input() : read_more(kHeaderRead);
    case Stage::kBody:
      if (!header_handled_) return on_header();
      return input_ended_ ? end_input() : read_more(kBodyRead);
    case Stage::kDone:
      return dispatch_request();
    case Stage::kRefused:
      return refuse();
  }
}

template <class Stream>
void Session<Stream>::end_input() {
  reader_->FeedEnd();
  go_on();
}

template <class Stream>
void Session<Stream>::read_more(std::size_t size) {
  read_some(size, [this](beast::error_code ec) {
    if (ec == net::error::eof || ec == ssl::error::stream_truncated)
      input_ended_ = true;
    else if (ec)
      return close_now();  // the time limit, a reset, the stop
    take_buffered();
  });
}

template <class Stream>
void Session<Stream>::on_header() {
  header_handled_ = true;
  idle_ = false;
  if (!expects_continue()) return read_body();
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  stream_expires_after(server_->options.write_timeout);
  net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                   [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                     if (ec) return self->close_now();
                     self->read_body();
                   });
}

template <class Stream>
void Session<Stream>::read_body() {
  read_within(server_->options.read_timeout);
  take_buffered();
}

// Every refusal ends the connection, a body over the limit included: its
// bytes were never read, and a client (or a proxy before it) that stops
// sending them after the answer would have its next request taken for
// the rest of the body, or the body for its next request.
template <class Stream>
void Session<Stream>::refuse() {
  const int status = reader_->Refusal();
  if (status == 0) return close_now();
  linger_ = true;
  answer_plain(status, refusal_text(status), true);
}

// The request the reader holds, for the handler.
template <class Stream>
std::shared_ptr<Context> Session<Stream>::take_request() {
  beast_request_ = std::move(reader_->Request());
  reader_.reset();
  keep_alive_ = beast_request_.keep_alive();
  head_ = beast_request_.method() == bhttp::verb::head;
  version_ = beast_request_.version();

  Request req;
  req.method = std::string(beast_request_.method_string());
  req.target = std::string(beast_request_.target());
  std::size_t fields = 0;
  for ([[maybe_unused]] const auto& f : beast_request_) ++fields;
  req.headers.reserve(fields);
  for (const auto& f : beast_request_) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  req.body = std::move(beast_request_.body());
  beast_request_.body().clear();
  req.remote_addr = remote_address_;
  req.remote_port = remote_.port();
  req.tls = kTls;
  return std::make_shared<Context>(std::move(req));
}

// Whether the front answered the request; nothing when it failed and
// nobody answered.
template <class Stream>
std::optional<bool> Session<Stream>::run_front(Context& ctx) {
  if (!server_->front) return false;
  try {
    return server_->front(ctx);
  } catch (...) {
    return std::nullopt;
  }
}

template <class Stream>
void Session<Stream>::dispatch_request() {
  auto ctx = take_request();
  const auto answered = run_front(*ctx);
  if (!answered) return close_now();
  if (*answered) {
    server_->front_on_io.Add();
    respond(*ctx);
    // The I/O thread never runs work that may block.
    if (HasAfterAnswer(*ctx)) server_->workers->Post([ctx] { run_after_answer(*ctx); });
    return;
  }
  if (!take_pending()) return answer_plain(503, "503 Service Unavailable", false);
  // From here the worker has the connection: the I/O thread leaves it alone
  // until the worker hands it back (to_io_thread).
  owner_.IoThreadToWorker();
  server_->workers->Post(
      [self = this->shared_from_this(), ctx = std::move(ctx)]() mutable { self->work(std::move(ctx)); });
}

// Flow control: a request counts as pending from here until its worker is done.
template <class Stream>
bool Session<Stream>::take_pending() {
  if (++server_->pending <= server_->options.max_pending) return true;
  --server_->pending;
  return false;
}

template <class Stream>
void Session<Stream>::respond(Context& ctx) {
  if (ctx.Hijacked()) return hand_over(ctx);
  bool close = false;
  auto wire = std::make_shared<Wire>(wire_of(ctx, close));
  if constexpr (!kTls) {
    if (!file_) return send_now(std::move(wire), close);
  }
  write(std::move(wire), 0, close);
}

// An answer made on the I/O thread goes straight into the socket, which
// nearly always takes a short one whole: no write timer is armed and no
// completion queued for it. What the socket does not take is written as
// any answer is.
template <class Stream>
void Session<Stream>::send_now(std::shared_ptr<Wire> wire, bool close) {
  std::array<iovec, 2> parts{iovec{wire->head.data(), wire->head.size()}, iovec{wire->body.data(), wire->body.size()}};
  msghdr message{};
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  const ssize_t sent = ::sendmsg(socket_fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return close_now();
  const std::size_t done = sent < 0 ? 0 : static_cast<std::size_t>(sent);
  if (done < wire->size()) return write(std::move(wire), done, close);
  if (wire->size() >= kLargeExchange) platform::memory::ReleaseFreed();
  // Requests the client sent ahead are taken on the next turn, so the
  // answers to a long run of them do not nest.
  if (buffer_.size() > 0)
    return net::post(stream_.get_executor(), [self = this->shared_from_this(), close] { self->after_write(close); });
  after_write(close);
}

// Reads only what was fixed before the request left the I/O thread. A file
// body is kept to follow the text; the answer's body string moves into
// the wire (nothing reads it after the answer).
template <class Stream>
Wire Session<Stream>::wire_of(Context& ctx, bool& close) {
  Response& r = ctx.MutableResponse();
  close = r.close_connection || !keep_alive_ || server_->shutting_down;
  if (r.file) {
    if (!head_ && !is_bodyless_status(r.status)) file_ = r.file;
    file_offset_ = 0;
    return {wire_text(version_, r.status, r.headers, r.body, r.file->Size(), head_, close), {}};
  }
  Wire wire{wire_text(version_, r.status, r.headers, {}, r.body.size(), head_, close), {}};
  if (!head_ && !is_bodyless_status(r.status)) wire.body = std::move(r.body);
  return wire;
}

template <class Stream>
void Session<Stream>::hand_over(Context& ctx) {
  HijackFunc take = ctx.TakeHijack();
  gone_ = true;
  read_deadline_.cancel();
  server_->remove_session(id_);
  id_ = 0;
  beast_request_.body() = ctx.TakeRequest().body;
  Upgrade up{std::move(stream_), std::move(beast_request_), std::move(buffer_)};
  try {
    take(up);
  } catch (...) {
    // The taker owns the connection now; a failure of its own ends it.
  }
}

template <class Stream>
void Session<Stream>::answer_plain(int status, std::string_view text, bool close) {
  close = close || server_->shutting_down;
  reader_.reset();
  auto plain = wire_text(11, status, {{"Content-Type", "text/plain; charset=utf-8"}}, text, {}, false, close);
  write(std::make_shared<Wire>(Wire{std::move(plain), {}}), 0, close);
}

// Writes the wire from byte `from` on.
template <class Stream>
void Session<Stream>::write(std::shared_ptr<Wire> wire, std::size_t from, bool close) {
  const std::size_t in_head = std::min(from, wire->head.size());
  const std::array<net::const_buffer, 2> parts{
      net::buffer(wire->head.data() + in_head, wire->head.size() - in_head),
      net::buffer(wire->body.data() + (from - in_head), wire->body.size() - (from - in_head))};
  write_steps(parts, [self = this->shared_from_this(), wire, close](beast::error_code ec, std::size_t unsent) {
    // A slow reader's large answer outlives its request.
    if (wire->size() >= kLargeExchange) platform::memory::ReleaseFreed();
    if (ec == beast::error::timeout) self->cut_short(unsent + (self->file_ ? self->file_->Size() : 0));
    if (ec) return self->close_now();
    self->after_write(close);
  });
}

// Writes `parts` whole, a step at a time, each under the write time limit:
// the limit ends an answer that its client stopped taking, never one that
// a slow reader keeps taking. `then` gets the outcome and what was left.
template <class Stream>
template <class Then>
void Session<Stream>::write_steps(std::array<net::const_buffer, 2> parts, Then then) {
  stream_expires_after(server_->options.write_timeout);
  stream_.async_write_some(parts, [self = this->shared_from_this(), parts, then = std::move(then)](
                                      beast::error_code ec, std::size_t n) mutable {
    const std::size_t first = std::min(n, parts[0].size());
    parts[0] += first;
    parts[1] += n - first;
    const std::size_t left = parts[0].size() + parts[1].size();
    if (ec || left == 0) return then(ec, left);
    self->write_steps(parts, std::move(then));
  });
}

// An answer that a limit ended: the client gets less than it was told, and
// the log says why.
template <class Stream>
void Session<Stream>::cut_short(std::uint64_t unsent) {
  platform::log::Std("http: the answer to " + remote_address_ + ":" + std::to_string(remote_.port()) +
                     " ended by the write time limit, " + std::to_string(unsent) + " bytes unsent");
}

template <class Stream>
void Session<Stream>::after_write(bool close) {
  if (file_) return send_file_piece(close);
  if (close && linger_ && !kTls) return linger();
  if (close) return close_now(true);
  read_request();
}

// After a refusal the client may still be sending: closing with its
// bytes unread would reset the connection, and the reset can destroy the
// answer before the client reads it. So the sending side is closed
// first, and what still comes is read and dropped for a short while.
template <class Stream>
void Session<Stream>::linger() {
  beast::error_code ignored;
  raw_socket(stream_).shutdown(tcp::socket::shutdown_send, ignored);
  read_within(kLinger);
  buffer_.clear();
  discard(kLingerBytes);
}

template <class Stream>
void Session<Stream>::discard(std::size_t budget) {
  if (budget == 0) return close_now();
  read_some(std::min(budget, kBodyRead), [this, budget](beast::error_code ec) {
    if (ec) return close_now();
    const std::size_t n = std::min(budget, buffer_.size());
    buffer_.clear();
    discard(budget - n);
  });
}

// Ends the connection: a TLS connection says goodbye first when the last
// write went through, within the write time limit.
template <class Stream>
void Session<Stream>::close_now(bool graceful) {
  if (gone_) return;
  gone_ = true;
  read_deadline_.cancel();
  if constexpr (kTls) {
    if (graceful) {
      stream_expires_after(server_->options.write_timeout);
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
        beast::error_code ignored;
        raw_socket(self->stream_).shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(self->stream_).close();
      });
      return;
    }
  }
  beast::error_code ignored;
  if constexpr (!kTls) {
    // The descriptor is closed with the session, once nothing holds it: the
    // worker that parked the connection may still be in the call that gave
    // it to the workers' wait when the client's end, waking another worker,
    // brings it here.
    ::shutdown(socket_fd_, SHUT_RDWR);
    beast::get_lowest_layer(stream_).expires_never();
    if (!detached_) {
      raw_socket(stream_).release(ignored);  // out of the reactor, its operations ended
      if (ignored) return beast::get_lowest_layer(stream_).close();
      detached_ = true;
    }
    return;
  }
  raw_socket(stream_).shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(stream_).close();
}

}  // namespace platform::http::session
