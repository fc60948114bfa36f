// The server's state, which every connection points to, and the spellings
// of Beast and Asio that the server's files share. Only the server's own
// files include the headers of this folder: they carry Beast and Asio,
// which are costly to compile.
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/cpu/cores.h"
#include "platform/http/server.h"
#include "platform/http/worker_pool.h"
#include "platform/result/result.h"

namespace platform::http::session {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

// A count that many threads add to: each thread adds to a line of its own
// (by the hash of its id), so that counting costs no cache line passed
// between the I/O threads at every request.
class Tally {
 public:
  void Add() {
    thread_local const std::size_t line = std::hash<std::thread::id>{}(std::this_thread::get_id()) % kLines;
    lines_[line].n.fetch_add(1, std::memory_order_relaxed);
  }
  std::uint64_t Sum() const {
    std::uint64_t sum = 0;
    for (const auto& l : lines_) sum += l.n.load(std::memory_order_relaxed);
    return sum;
  }

 private:
  static constexpr std::size_t kLines = 16;
  struct alignas(64) Line {
    std::atomic<std::uint64_t> n{0};
  };
  std::array<Line, kLines> lines_{};
};

class SessionBase {
 public:
  virtual ~SessionBase() = default;
  // Called on shutdown: a connection between requests is closed at once.
  virtual void close_if_idle() = 0;
  // Called once the workers have ended: a connection still parked with
  // them lets go of itself.
  virtual void drop_park() {}
};

// The server's state; connections keep a plain pointer to it, and it
// outlives them (see the order of the members).
struct ServerCore {
  ServerOptions options;
  Server::HandlerFn handler;
  Server::FrontFn front;

  // Connections by id, for the stop. Declared before the I/O context so that
  // connections destroyed with the context's pending work can still leave.
  std::mutex mu;
  std::condition_variable changed;
  std::unordered_map<std::uint64_t, std::weak_ptr<SessionBase>> sessions;
  std::uint64_t next_id = 0;
  bool closed = false;  // Shutdown called

  std::atomic<bool> shutting_down{false};
  std::atomic<std::size_t> pending{0};
  std::atomic<std::uint16_t> port{0};
  std::atomic<bool> listening{false};
  Tally front_on_io, front_on_workers, handled;

  // One I/O context per I/O thread, each connection on one of them: an
  // event wakes only the thread of its connection. Threads sharing one
  // context take turns at the sockets, and each event woke a second thread
  // to wait on them while the first ran the handler.
  std::vector<std::unique_ptr<net::io_context>> io;
  std::size_t next_io = 0;  // the context of the next connection (accept's own)
  std::optional<ssl::context> tls;
  std::optional<tcp::acceptor> acceptor;  // on io[0]
  std::optional<net::steady_timer> retry_timer;
  std::vector<std::thread> io_threads;
  std::optional<WorkerPool> workers;
  bool stopped = false;  // stop_threads called; under mu

  ServerCore(ServerOptions o, Server::HandlerFn h, Server::FrontFn f)
      : options(std::move(o)), handler(std::move(h)), front(std::move(f)) {
    // One I/O thread per core the process may use: more than that only
    // take turns on the same cores.
    const unsigned n = options.io_threads ? options.io_threads : platform::cpu::UsableCores();
    // Hint 1: a context that one thread runs wakes no other for its events
    // (its queue stays locked: workers post to it).
    for (unsigned i = 0; i < std::max(1u, n); ++i) io.push_back(std::make_unique<net::io_context>(1));
  }
  ~ServerCore() { stop_threads(); }

  Result<void> serve();
  void accept();
  template <class Stream>
  void start_session(tcp::socket socket);

  std::uint64_t add_session(std::weak_ptr<SessionBase> s) {
    std::lock_guard lock(mu);
    sessions.emplace(++next_id, std::move(s));
    return next_id;
  }
  void remove_session(std::uint64_t id) {
    std::lock_guard lock(mu);
    sessions.erase(id);
    changed.notify_all();
  }

  void stop_threads() {
    {
      std::lock_guard lock(mu);
      if (stopped) return;
      stopped = true;
    }
    for (auto& context : io) context->stop();
    for (auto& t : io_threads)
      if (t.joinable()) t.join();
    if (!workers) return;
    workers->Join();
    std::vector<std::shared_ptr<SessionBase>> live;
    {
      std::lock_guard lock(mu);
      for (auto& [id, weak] : sessions)
        if (auto p = weak.lock()) live.push_back(std::move(p));
    }
    for (auto& p : live) p->drop_park();
  }
};

}  // namespace platform::http::session
