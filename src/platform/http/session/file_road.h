// File bodies: copied by the kernel on a plain connection's I/O thread,
// read on a worker and encrypted on the I/O thread for a TLS one.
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

// A file body copied by the kernel waits for the socket outside the
// stream's timer, so it runs under the session's deadline, which no read
// needs meanwhile. The deadline moves on with each part the client
// takes: the write time limit ends a stalled answer, not a slow one.
template <class Stream>
void Session<Stream>::send_within(std::chrono::steady_clock::duration limit) {
  read_within(limit);
  sending_file_ = true;
}

// The file's bytes become the wire's body. A file that reads short (it
// shrank) stays a file body, whose sending notices and ends the answer.
template <class Stream>
void Session<Stream>::inline_file(Wire& wire) {
  std::string body(static_cast<std::size_t>(file_->Size()), '\0');
  if (file_->ReadAt(0, body.data(), body.size()) != static_cast<std::int64_t>(body.size())) return;
  wire.body = std::move(body);
  file_.reset();
}

template <class Stream>
void Session<Stream>::send_file_piece(bool close) {
  if (file_offset_ >= file_->Size()) {
    file_.reset();
    file_piece_.clear();
    file_piece_.shrink_to_fit();
    sending_file_ = false;
    return after_write(close);
  }
  if constexpr (kTls)
    read_file_piece(close);
  else
    copy_file_piece(close);
}

// Plain connections: the kernel copies the file to the socket on the I/O
// thread, no worker and no buffer of ours; a full socket is waited for.
template <class Stream>
void Session<Stream>::copy_file_piece(bool close) {
  const std::uint64_t before = file_offset_;
  if (!copy_file_turn()) return close_now();
  // The worker may have sent the first part before the I/O thread had it.
  if (file_offset_ != before || !sending_file_) send_within(server_->options.write_timeout);
  if (file_offset_ >= file_->Size()) return send_file_piece(close);
  if (!file_turn_ended_) {
    // The other connections of this I/O thread get their turn first.
    net::post(stream_.get_executor(), [self = this->shared_from_this(), close] { self->send_file_piece(close); });
    return;
  }
  raw_socket(stream_).async_wait(tcp::socket::wait_write,
                                 [self = this->shared_from_this(), close](beast::error_code ec) {
                                   if (ec) return self->close_now();
                                   self->send_file_piece(close);
                                 });
}

// As much of the file as the socket takes now, up to kSendTurn; false
// when the body cannot go on. `file_turn_ended_` tells whether the socket
// was full.
template <class Stream>
bool Session<Stream>::copy_file_turn() {
  file_turn_ended_ = false;
  for (std::size_t turn = 0; turn < kSendTurn && file_offset_ < file_->Size();) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kFilePiece, file_->Size() - file_offset_));
    const auto sent = file_->SendTo(socket_fd_, file_offset_, want);
    if (!sent && sent.error() != EAGAIN && sent.error() != EWOULDBLOCK) return false;
    // A file that shrank: the announced length cannot be kept.
    if (sent && *sent == 0) return false;
    if (sent) file_offset_ += *sent;
    if (!sent || *sent < want) {
      file_turn_ended_ = true;
      return true;
    }
    turn += *sent;
  }
  return true;
}

// TLS connections: a piece read on a worker (a disk read may block),
// encrypted and written by the I/O thread. The I/O thread keeps the
// connection meanwhile; only the piece's buffer is the worker's, and the
// I/O thread leaves it alone until the piece comes back.
template <class Stream>
void Session<Stream>::read_file_piece(bool close) {
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kFilePiece, file_->Size() - file_offset_));
  file_piece_.resize(want);
  server_->workers->Post([self = this->shared_from_this(), want, close] {
    const std::int64_t n = self->file_->ReadAt(self->file_offset_, self->file_piece_.data(), want);
    net::post(self->stream_.get_executor(), [self, n, close] { self->write_file_piece(n, close); });
  });
}

template <class Stream>
void Session<Stream>::write_file_piece(std::int64_t n, bool close) {
  // A file that shrank or cannot be read: the announced length cannot be kept.
  if (n <= 0) return close_now();
  file_offset_ += static_cast<std::uint64_t>(n);
  const std::array<net::const_buffer, 2> parts{net::buffer(file_piece_.data(), static_cast<std::size_t>(n)),
                                               net::const_buffer()};
  write_steps(parts, [self = this->shared_from_this(), close](beast::error_code ec, std::size_t unsent) {
    if (ec == beast::error::timeout) self->cut_short(unsent + (self->file_->Size() - self->file_offset_));
    if (ec) return self->close_now();
    self->send_file_piece(close);
  });
}

}  // namespace platform::http::session
