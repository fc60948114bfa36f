// One connection: read a request, run the handler on a worker, write the
// answer, and again while the connection is kept alive.
//
// Its roads, each in a file of its own:
//  - the I/O thread's (io_road.h): reading a request, the front, the
//    answers written from the I/O thread, the limits, the close;
//  - the workers' (worker_road.h): the handler and the answer it sends,
//    and the parked road: a plain connection whose answer all went into the
//    socket waits for its next request with the workers (it leaves the
//    I/O thread's reactor), and the worker its client wakes reads and
//    serves that request; anything but a whole request read at once (a
//    part of one, a body to come, the client's end) goes back to the I/O
//    thread, and so does a connection whose request the front answered;
//  - file bodies (file_road.h).
// Which of them may touch the connection now is its Owner (owner.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/context.h"
#include "platform/http/file_body.h"
#include "platform/http/request_reader.h"
#include "platform/http/session/core.h"
#include "platform/http/session/owner.h"
#include "platform/http/session/wire.h"
#include "platform/http/worker_pool.h"

namespace platform::http::session {

template <class Stream>
class Session : public SessionBase, public Parked, public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  Session(ServerCore* server, Stream&& stream)
      : server_(server), stream_(std::move(stream)), read_deadline_(stream_.get_executor()) {}
  ~Session() override;

  void start();
  void close_if_idle() override;
  void drop_park() override;
  void Readable() override;

 private:
  // The I/O thread's road.
  void begin();
  void read_request(std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now());
  void read_within(std::chrono::steady_clock::duration limit,
                   std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now());
  void wait_for_deadline();
  void on_deadline();
  void stream_expires_after(std::chrono::steady_clock::duration limit);
  template <class Then>
  void read_some(std::size_t size, Then then);
  void take_buffered();
  void go_on();
  void end_input();
  void read_more(std::size_t size);
  void on_header();
  void read_body();
  bool expects_continue() { return beast::iequals(reader_->Request()[bhttp::field::expect], "100-continue"); }
  void refuse();
  std::shared_ptr<Context> take_request();
  std::optional<bool> run_front(Context& ctx);
  void dispatch_request();
  bool take_pending();
  void respond(Context& ctx);
  void send_now(std::shared_ptr<Wire> wire, bool close);
  Wire wire_of(Context& ctx, bool& close);
  void hand_over(Context& ctx);
  void answer_plain(int status, std::string_view text, bool close);
  void write(std::shared_ptr<Wire> wire, std::size_t from, bool close);
  template <class Then>
  void write_steps(std::array<net::const_buffer, 2> parts, Then then);
  void after_write(bool close);
  void cut_short(std::uint64_t unsent);
  void linger();
  void discard(std::size_t budget);
  void close_now(bool graceful = false);

  // The workers' road, and the parked one.
  void work(std::shared_ptr<Context> ctx);
  std::size_t serve(const std::shared_ptr<Context>& ctx);
  void after_answer(Context& ctx);
  static void run_after_answer(Context& ctx);
  std::size_t send_from_worker(Context& ctx, bool may_park = true);
  void serve_parked();
  bool park();
  void end_parked();
  // On the I/O thread: the next request of a connection the workers had,
  // whose wait began at the last answer's end.
  void resume() { read_request(answered_at()); }
  std::chrono::steady_clock::time_point answered_at() const;
  template <class Step>
  void to_io_thread(Step step);

  // File bodies.
  void send_within(std::chrono::steady_clock::duration limit);
  void inline_file(Wire& wire);
  void send_file_piece(bool close);
  void copy_file_piece(bool close);
  bool copy_file_turn();
  void read_file_piece(bool close);
  void write_file_piece(std::int64_t n, bool close);

  ServerCore* server_;
  Stream stream_;
  net::steady_timer read_deadline_;
  std::chrono::steady_clock::time_point read_until_;  // the deadline of the read step under way
  bool deadline_waiting_ = false;                     // read_deadline_ has a wait in flight
  std::uint64_t deadline_wait_ = 0;                   // the number of the wait that counts
  bool stream_timed_ = false;                         // the stream's own timer is set (see read_within)
  bool reading_ = false;                              // a read is outstanding (the deadline ends it)
  int socket_fd_ = -1;
  std::uint64_t id_ = 0;
  tcp::endpoint remote_;
  std::string remote_address_;  // remote_'s address as the handler reads it, made once
  beast::flat_buffer buffer_;
  std::optional<RequestReader> reader_;
  bool header_handled_ = false;
  bool input_ended_ = false;  // the peer sent its last byte
  bhttp::request<bhttp::string_body> beast_request_;
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool head_ = false;
  bool idle_ = true;  // between requests (or before the first): a stop may close it
  bool gone_ = false;
  bool linger_ = false;                   // closing after a refusal (see linger)
  std::shared_ptr<const FileBody> file_;  // the body still to send, when it is a file
  std::uint64_t file_offset_ = 0;
  std::vector<char> file_piece_;  // a TLS connection's piece of the file on its way
  bool sending_file_ = false;     // a kernel-copied file body is under the deadline
  bool file_turn_ended_ = false;  // the socket took less than offered (see copy_file_turn)
  Owner owner_;
  std::atomic<std::chrono::steady_clock::rep> answered_at_{0};  // set by park; read by the deadline
  std::shared_ptr<Session> parked_self_;  // the parked connection's life, taken by the worker it wakes
  bool detached_ = false;                 // the socket left the reactor for the workers' wait (see park)
  bool parked_before_ = false;            // the socket is known to the workers' wait
};

}  // namespace platform::http::session
