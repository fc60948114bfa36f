// The HTTP/1.1 server: I/O threads that accept, read and write (they never
// block), and a bounded pool of worker threads that run the handler for
// each request (handlers may block on databases). A plain connection whose
// answer went out whole waits for its next request with the workers, and
// the worker that request wakes reads and serves it: one thread woken per
// request. Whatever is not a whole request read at once goes back to the
// I/O threads.
//
// Limits: a time limit for reading each request's header (also the idle
// time allowed between keep-alive requests) and one for its body, each a
// deadline for the whole step, however the bytes trickle; a write time
// limit that ends an answer its client took nothing of for that long (a
// slow reader that keeps reading is never cut short; an answer the limit
// ends is logged); a header size limit, trailers included (431 and close
// beyond it); a body size limit (413 and close, the body never read into
// memory). Malformed requests, and requests whose framing two readers
// could take differently (see request_reader.h), get 400 and the
// connection is closed. No request and no handler can end the process: a
// failure nobody answered closes that connection only.
//
// File bodies (Context::File) are sent in pieces, so memory does not grow
// with file size times slow clients.
//
// Stopping: Shutdown stops accepting, closes idle connections at once,
// lets requests in progress finish (their connections close after the
// answer) and reports failure when the deadline passes first.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/http/context.h"
#include "platform/result/result.h"

namespace platform::http {

// The name the I/O threads carry (top -H, /proc/<pid>/task/*/comm).
inline constexpr char kIoThreadName[] = "http-io";

struct ServerOptions {
  std::string address = "0.0.0.0:8000";  // host ":" port; port 0 picks a free one
  std::chrono::milliseconds read_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds write_timeout{std::chrono::seconds(30)};
  std::size_t header_limit = 16 * 1024;
  std::uint64_t body_limit = 32ull * 1024 * 1024;
  unsigned io_threads = 0;          // 0: one per core the process may use
  unsigned workers = 64;            // threads running handlers
  std::size_t max_pending = 10000;  // requests queued or running; beyond: 503
  // TLS: set by ListenAndServeTLS.
  std::string cert_file, key_file;
};

// What the server has done since it started, for tests and benchmarks:
// where requests were answered tells whether a flood refused by the front
// kept off the workers.
struct ServerCounts {
  std::uint64_t front_on_io = 0;       // requests the front answered on an I/O thread
  std::uint64_t front_on_workers = 0;  // requests the front answered on a worker (a parked connection's)
  std::uint64_t handled = 0;           // requests the handler ran for
  std::size_t connections = 0;         // connections open now
};

class Server {
 public:
  using HandlerFn = std::function<void(Context&)>;
  // Runs on the I/O thread and must never block; true when it answered.
  using FrontFn = std::function<bool(Context&)>;
  // `handler` runs on a worker for every request; with `front`, a request
  // goes first through `front`, and reaches `handler` only when `front` did
  // not answer it (Engine::Start / Engine::Continue). `front` runs where the
  // request was read: on its I/O thread, or on the worker that a kept-alive
  // connection's next request woke (while no work waits for a worker, a
  // plain connection waits for its next request with the workers). A
  // connection whose request `front` answered goes back to its I/O thread,
  // so that a flood `front` refuses wakes no worker.
  Server(ServerOptions options, HandlerFn handler, FrontFn front = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens and serves until Shutdown. Success means it was shut down; a
  // failure is the error text ("listen tcp 0.0.0.0:8000: bind: Address already in use").
  Result<void> ListenAndServe();
  Result<void> ListenAndServeTLS(const std::string& cert_file, const std::string& key_file);

  // Graceful stop; the error text is "context deadline exceeded" when the
  // deadline passed with requests still in progress.
  Result<void> Shutdown(std::chrono::steady_clock::time_point deadline);

  // The port listened on, once listening (0 before).
  std::uint16_t Port() const;
  // True once the listener accepts connections.
  bool Listening() const;
  ServerCounts Counts() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::http
