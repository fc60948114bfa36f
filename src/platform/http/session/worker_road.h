// A connection's road on the workers: the handler, the answer the worker
// sends itself, and the parked road, on which a kept-alive plain
// connection waits for its next request with the workers.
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

// On the worker that the parked connection's client woke.
template <class Stream>
void Session<Stream>::Readable() {
  if constexpr (!kTls) {
    owner_.ParkedToWorker();
    const auto self = std::move(parked_self_);
    serve_parked();
  }
}

// The stop, once every worker and I/O thread has ended: a connection
// still parked lets go of itself.
template <class Stream>
void Session<Stream>::drop_park() {
  if (!parked_self_) return;
  owner_.ParkedToStop();
  parked_self_.reset();
}

// On a worker: the request and what it frees.
template <class Stream>
void Session<Stream>::work(std::shared_ptr<Context> ctx) {
  const std::size_t body_size = ctx->GetRequest().body.size();
  const std::size_t answer_size = serve(ctx);
  ctx.reset();
  if (body_size >= kLargeExchange || answer_size >= kLargeExchange) platform::memory::ReleaseFreed();
}

// On the worker that took the parked connection: what its client sent.
// A whole request is served here; anything else goes to the I/O thread,
// which reads it again from the buffer.
template <class Stream>
void Session<Stream>::serve_parked() {
  ssize_t n;
  do {
    auto space = buffer_.prepare(kHeaderRead);
    n = ::recv(socket_fd_, space.data(), space.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    if (!park()) to_io_thread([self = this->shared_from_this()] { self->resume(); });
    return;
  }
  if (n < 0) return to_io_thread([self = this->shared_from_this()] { self->close_now(); });
  if (n == 0) {
    input_ended_ = true;
    return to_io_thread([self = this->shared_from_this()] { self->resume(); });
  }
  buffer_.commit(static_cast<std::size_t>(n));
  reader_.emplace(RequestReader::Limits{server_->options.header_limit, server_->options.body_limit});
  const auto data = buffer_.data();
  const std::size_t used = reader_->Feed({static_cast<const char*>(data.data()), data.size()});
  if (reader_->stage() != RequestReader::Stage::kDone) {
    reader_.reset();
    return to_io_thread([self = this->shared_from_this()] { self->resume(); });
  }
  buffer_.consume(used);
  auto ctx = take_request();
  const auto answered = run_front(*ctx);
  if (!answered) return to_io_thread([self = this->shared_from_this()] { self->close_now(); });
  if (*answered) {
    server_->front_on_workers.Add();
    if (ctx->Hijacked()) return to_io_thread([self = this->shared_from_this(), ctx] { self->hand_over(*ctx); });
    // The front may answer the next request as well (a flood it refuses):
    // the I/O thread reads it, and no worker is woken for it.
    send_from_worker(*ctx, false);
    run_after_answer(*ctx);
    return;
  }
  if (!take_pending())
    return to_io_thread(
        [self = this->shared_from_this()] { self->answer_plain(503, "503 Service Unavailable", false); });
  work(std::move(ctx));
}

template <class Stream>
std::chrono::steady_clock::time_point Session<Stream>::answered_at() const {
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(answered_at_.load()));
}

// On the worker, once the whole answer is in the socket and the
// connection stays: true when the connection was parked with the
// workers. From then on another worker may be serving its next request:
// nothing of the session is touched here any more. Bytes already in the
// buffer, or the client's end, are no news to the socket: those go to
// the I/O thread as any answer does, and so does a connection during a stop.
template <class Stream>
bool Session<Stream>::park() {
  if constexpr (kTls) {
    return false;
  } else {
    if (buffer_.size() > 0 || input_ended_ || server_->shutting_down) return false;
    // With work waiting for the workers, the next request might find
    // none free: the I/O thread reads it, and answers what the front can.
    if (server_->workers->Queued()) return false;
    file_.reset();
    if (!detached_) {
      // Out of the reactor: each of its edges would wake the I/O thread.
      beast::error_code ec;
      raw_socket(stream_).release(ec);
      if (ec) return false;
      detached_ = true;
    }
    answered_at_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    parked_self_ = this->shared_from_this();
    const bool again = parked_before_;
    parked_before_ = true;
    owner_.WorkerToParked();
    // A stop that began meanwhile may have found it still working: what
    // the stop does to parked connections is done here.
    if (server_->shutting_down) end_parked();
    if (server_->workers->Park(socket_fd_, *this, again)) return true;
    // Never in the workers' wait, so nothing else can have taken it.
    owner_.ParkedToWorker();
    parked_before_ = false;
    parked_self_.reset();  // the caller holds it too
    return false;
  }
}

// On the I/O thread, for a parked connection whose time is up or whose
// server stops; it holds nothing of the connection. The shut socket wakes
// a worker, which takes the connection and hands it back to be closed. The
// descriptor is still this connection's: only the session's end closes it.
template <class Stream>
void Session<Stream>::end_parked() {
  ::shutdown(socket_fd_, SHUT_RDWR);
}

// On a worker: the I/O thread takes the connection back and runs `step`.
template <class Stream>
template <class Step>
void Session<Stream>::to_io_thread(Step step) {
  if constexpr (!kTls) {
    if (detached_) {
      beast::error_code ec;
      raw_socket(stream_).assign(remote_.protocol(), socket_fd_, ec);
      // Refused: the I/O thread's step fails on the socket and ends the
      // connection, and the session's end closes the descriptor.
      if (!ec) detached_ = false;
    }
  }
  owner_.WorkerToIoThread();
  net::post(stream_.get_executor(), std::move(step));
}

// On a worker: the handler, the answer and the work after it. Returns
// the size of the answer sent.
template <class Stream>
std::size_t Session<Stream>::serve(const std::shared_ptr<Context>& ctx) {
  server_->handled.Add();
  try {
    server_->handler(*ctx);
  } catch (...) {
    // A failure nobody answered: end the request without an answer.
    to_io_thread([self = this->shared_from_this()] { self->close_now(); });
    after_answer(*ctx);
    return 0;
  }
  if (ctx->Hijacked()) {
    // The taker gets the request itself, so its work comes first.
    run_after_answer(*ctx);
    to_io_thread([self = this->shared_from_this(), ctx] { self->hand_over(*ctx); });
    after_answer(*ctx);
    return 0;
  }
  const std::size_t sent = send_from_worker(*ctx);
  after_answer(*ctx);
  return sent;
}

// The worker's last part of a request: the work the chain left for
// after the answer, then the request no longer counts as pending (the
// worker was taken until now, so flow control sees it as before).
template <class Stream>
void Session<Stream>::after_answer(Context& ctx) {
  run_after_answer(ctx);
  --server_->pending;
}

template <class Stream>
void Session<Stream>::run_after_answer(Context& ctx) {
  try {
    RunAfterAnswer(ctx);
  } catch (const std::exception& e) {
    platform::log::Std(std::string("http: work after the answer failed: ") + e.what());
  } catch (...) {
    platform::log::Std("http: work after the answer failed");
  }
}

// The worker writes the answer straight into the socket, which nothing
// else touches while the handler runs (no operation is pending on it);
// the I/O thread only learns how far it got, so the answer does not wait for
// an I/O thread to wake up. What the socket did not take is written by
// the I/O thread, under the write time limit. A TLS answer is all written by
// the I/O thread.
template <class Stream>
std::size_t Session<Stream>::send_from_worker(Context& ctx, bool may_park) {
  bool close = false;
  auto wire = std::make_shared<Wire>(wire_of(ctx, close));
  if (file_ && file_->Size() <= kInlineFile) inline_file(*wire);
  const std::size_t size = wire->size();
  if constexpr (kTls) {
    to_io_thread([self = this->shared_from_this(), wire, close] { self->write(wire, 0, close); });
    return size;
  }
  // A file body follows in the same segments, and its first part goes
  // out from here as well, so the client does not wait for the I/O thread.
  const int more = file_ ? MSG_MORE : 0;
  iovec parts[2] = {{wire->head.data(), wire->head.size()}, {wire->body.data(), wire->body.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = wire->body.empty() ? 1 : 2;
  const ssize_t sent = ::sendmsg(socket_fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL | more);
  const int error = sent < 0 ? errno : 0;
  if (file_ && sent == static_cast<ssize_t>(size) && !copy_file_turn()) {
    to_io_thread([self = this->shared_from_this()] { self->close_now(); });
    return size;
  }
  const bool whole = sent == static_cast<ssize_t>(size) && (!file_ || file_offset_ >= file_->Size());
  if (whole && !close && may_park && park()) return size;
  to_io_thread([self = this->shared_from_this(), wire, sent, error, close] {
    if (sent < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) return self->close_now();
    const std::size_t done = sent < 0 ? 0 : static_cast<std::size_t>(sent);
    if (done < wire->size()) return self->write(wire, done, close);
    self->after_write(close);
  });
  return size;
}

}  // namespace platform::http::session
