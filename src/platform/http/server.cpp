// The only file of the server that sees Beast and Asio (they are costly to
// compile): connections, the accept loop, the worker pool and the stop.
#include "platform/http/server.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/cpu/cores.h"
#include "platform/http/after_answer.h"
#include "platform/http/file_body.h"
#include "platform/http/request_reader.h"
#include "platform/http/upgrade.h"
#include "platform/http/worker_pool.h"
#include "platform/json/time.h"
#include "platform/log/log.h"
#include "platform/memory/memory.h"

namespace platform::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

std::string peer_address(const tcp::endpoint& ep) {
  auto a = ep.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return a.to_v6().to_v4().to_string();
  return a.to_string();
}

// "host:port", "[::1]:port", ":port".
bool split_address(const std::string& address, std::string& host, std::string& port) {
  std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !port.empty();
}

bool readable(const std::string& path) { return std::ifstream(path).good(); }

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

}  // namespace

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

  std::expected<void, std::string> serve();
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

namespace {

template <class Stream>
tcp::socket& raw_socket(Stream& s) {
  return beast::get_lowest_layer(s).socket();
}

constexpr bool is_bodyless_status(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A header arrives in small reads, so a connection waiting for one holds
// little; a body comes in large ones. Between requests a connection keeps
// at most kIdleBuffer of buffer.
constexpr std::size_t kHeaderRead = 4096;
constexpr std::size_t kBodyRead = 64 * 1024;
constexpr std::size_t kIdleBuffer = 16 * 1024;
// A file body goes to a plain connection in kernel copies of at most this
// size per turn of the I/O thread; to a TLS connection in pieces of this
// size, each read on a worker, so a 5 MB file takes a handful of hops.
constexpr std::size_t kFilePiece = 1024 * 1024;
// At most this much of a file goes to one plain connection in one turn of
// its I/O thread, however fast the client reads.
constexpr std::size_t kSendTurn = 4 * kFilePiece;
// A request whose body or answer was at least this large has the memory
// it freed given back to the system when it ends (see platform/memory).
constexpr std::size_t kLargeExchange = 256 * 1024;
// A file up to this size is read into the answer on the worker and goes
// out with its header in one send: cheaper than setting up the kernel's
// copy for it.
constexpr std::uint64_t kInlineFile = 16 * 1024;
// How long, and how much, a refused client may still send before the close.
constexpr std::chrono::milliseconds kLinger{1000};
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;

std::string_view refusal_text(int status) {
  switch (status) {
    case 413:
      return "413 Request Entity Too Large";
    case 431:
      return "431 Request Header Fields Too Large";
    case 501:
      return "501 Not Implemented";
    default:
      return "400 Bad Request";
  }
}

// The answer as it goes on the wire. The server owns the framing headers
// (Content-Length, Connection, Transfer-Encoding); a header holding a line
// break is dropped, so no handler can split the answer. With `file_size`
// the body is not in the text but follows it: a file, or the answer's own
// string (see Wire).
std::string wire_text(unsigned version, int status, const Headers& headers, std::string_view body,
                      std::optional<std::uint64_t> file_size, bool head, bool close) {
  std::string out;
  out.reserve(160 + body.size() + headers.size() * 48);
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  out += bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(status)));
  out += "\r\n";
  bool has_date = false;
  for (const auto& [name, value] : headers) {
    if (name.empty() || has_line_break(name) || has_line_break(value)) continue;
    if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Connection") ||
        beast::iequals(name, "Transfer-Encoding"))
      continue;
    has_date = has_date || beast::iequals(name, "Date");
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (!has_date) {
    out += "Date: ";
    out += platform::record::http_date_now();
    out += "\r\n";
  }
  const bool bodyless = is_bodyless_status(status);
  if (!bodyless) {
    out += "Content-Length: ";
    out += std::to_string(file_size ? *file_size : body.size());
    out += "\r\n";
  }
  if (version == 10 && !close) out += "Connection: keep-alive\r\n";
  if (version != 10 && close) out += "Connection: close\r\n";
  out += "\r\n";
  if (!bodyless && !head && !file_size) out += body;
  return out;
}

// An answer on its way: the text up to the body, then the body, taken
// from the handler's answer rather than copied behind the text.
struct Wire {
  std::string head, body;
  std::size_t size() const { return head.size() + body.size(); }
};

}  // namespace

// One connection: read a request, run the handler on a worker, write the
// answer, and again while the connection is kept alive.
//
// A plain connection whose answer all went into the socket is parked with
// the workers (park): it leaves the I/O thread's reactor, and the worker
// that its next request wakes reads and serves it. Anything but a whole
// request read at once (a part of one, a body to come, the client's end)
// goes back to the I/O thread, which takes it from there as always.
template <class Stream>
class Session : public SessionBase, public Parked, public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  Session(ServerCore* server, Stream&& stream)
      : server_(server), stream_(std::move(stream)), read_deadline_(stream_.get_executor()) {}

  ~Session() override {
    if (id_) server_->remove_session(id_);
    if (detached_) ::close(socket_fd_);
  }

  void start() {
    id_ = server_->add_session(this->weak_from_this());
    try {
      remote_ = raw_socket(stream_).remote_endpoint();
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

  void close_if_idle() override {
    net::post(stream_.get_executor(), [self = this->shared_from_this()] {
      if constexpr (!kTls) {
        // A worker's connection closes after its answer (see park).
        const int owner = self->owner_.load();
        if (owner == kParked) return self->kick();
        if (owner != kStrand) return;
      }
      const bool between = self->idle_ && self->buffer_.size() == 0;
      if (between && !self->gone_) self->close_now();
    });
  }

  void drop_park() override { parked_self_.reset(); }

  // On the worker that the parked connection's client woke.
  void Readable() override {
    if constexpr (!kTls) {
      int owner = kParked;
      while (!owner_.compare_exchange_weak(owner, kWorker)) {
        if (owner != kParked && owner != kKicking) return;  // never parked: nothing to take
        owner = kParked;
        std::this_thread::yield();  // a kick under way, one system call long
      }
      const auto self = std::move(parked_self_);
      serve_parked();
    }
  }

 private:
  void begin() {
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
  void read_request(std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now()) {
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
  void read_within(std::chrono::steady_clock::duration limit,
                   std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now()) {
    if (stream_timed_) {
      beast::get_lowest_layer(stream_).expires_never();
      stream_timed_ = false;
    }
    read_until_ = from + limit;
    if (deadline_waiting_ && read_deadline_.expiry() <= read_until_) return;
    wait_for_deadline();
  }

  void wait_for_deadline() {
    read_deadline_.expires_at(read_until_);
    deadline_waiting_ = true;
    read_deadline_.async_wait([weak = this->weak_from_this(), wait = ++deadline_wait_](beast::error_code ec) {
      auto self = weak.lock();
      // A wait replaced by an earlier deadline ends as well: the new one counts.
      if (!self || wait != self->deadline_wait_) return;
      if (self->gone_) return;
      self->deadline_waiting_ = false;
      if (ec) return;
      const auto now = std::chrono::steady_clock::now();
      if (self->read_until_ > now) return self->wait_for_deadline();
      // A parked connection waits for the next request from the answer's
      // end; while a worker has it, that end is later still.
      switch (self->owner_.load()) {
        case kWorker:
          self->read_until_ = now + self->server_->options.read_timeout;
          return self->wait_for_deadline();
        case kParked:
        case kKicking:
          self->read_until_ = self->answered_at() + self->server_->options.read_timeout;
          if (self->read_until_ > now) return self->wait_for_deadline();
          return self->kick();
        default:
          break;
      }
      if (self->reading_ || self->sending_file_) self->close_now();
    });
  }

  // The stream's own time limit, for writes and the TLS handshake;
  // read_within lifts it again.
  void stream_expires_after(std::chrono::steady_clock::duration limit) {
    beast::get_lowest_layer(stream_).expires_after(limit);
    stream_timed_ = true;
  }

  // A file body copied by the kernel waits for the socket outside the
  // stream's timer, so it runs under the session's deadline, which no read
  // needs meanwhile.
  void send_within(std::chrono::steady_clock::duration limit) {
    read_within(limit);
    sending_file_ = true;
  }

  // One read into the buffer; `then` gets the outcome on the strand.
  template <class Then>
  void read_some(std::size_t size, Then then) {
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
  void take_buffered() {
    const auto data = buffer_.data();
    buffer_.consume(reader_->Feed({static_cast<const char*>(data.data()), data.size()}));
    go_on();
  }

  void go_on() {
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

  void end_input() {
    reader_->FeedEnd();
    go_on();
  }

  void read_more(std::size_t size) {
    read_some(size, [this](beast::error_code ec) {
      if (ec == net::error::eof || ec == ssl::error::stream_truncated)
        input_ended_ = true;
      else if (ec)
        return close_now();  // the time limit, a reset, the stop
      take_buffered();
    });
  }

  void on_header() {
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

  void read_body() {
    read_within(server_->options.read_timeout);
    take_buffered();
  }

  bool expects_continue() { return beast::iequals(reader_->Request()[bhttp::field::expect], "100-continue"); }

  // Every refusal ends the connection, a body over the limit included: its
  // bytes were never read, and a client (or a proxy before it) that stops
  // sending them after the answer would have its next request taken for
  // the rest of the body, or the body for its next request.
  void refuse() {
    const int status = reader_->Refusal();
    if (status == 0) return close_now();
    linger_ = true;
    answer_plain(status, refusal_text(status), true);
  }

  // The request the reader holds, for the handler.
  std::shared_ptr<Context> take_request() {
    beast_request_ = std::move(reader_->Request());
    reader_.reset();
    keep_alive_ = beast_request_.keep_alive();
    head_ = beast_request_.method() == bhttp::verb::head;
    version_ = beast_request_.version();

    Request req;
    req.method = std::string(beast_request_.method_string());
    req.target = std::string(beast_request_.target());
    req.headers.reserve(16);
    for (const auto& f : beast_request_) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    req.body = std::move(beast_request_.body());
    beast_request_.body().clear();
    req.remote_addr = peer_address(remote_);
    req.remote_port = remote_.port();
    req.tls = kTls;
    return std::make_shared<Context>(std::move(req));
  }

  // Whether the front answered the request; nothing when it failed and
  // nobody answered.
  std::optional<bool> run_front(Context& ctx) {
    if (!server_->front) return false;
    try {
      return server_->front(ctx);
    } catch (...) {
      return std::nullopt;
    }
  }

  void dispatch_request() {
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
    // From here the worker has the connection: the strand leaves it alone
    // until the worker hands it back (to_strand).
    if constexpr (!kTls) owner_.store(kWorker);
    server_->workers->Post(
        [self = this->shared_from_this(), ctx = std::move(ctx)]() mutable { self->work(std::move(ctx)); });
  }

  // Flow control: a request counts as pending from here until its worker is done.
  bool take_pending() {
    if (++server_->pending <= server_->options.max_pending) return true;
    --server_->pending;
    return false;
  }

  // On a worker: the request and what it frees.
  void work(std::shared_ptr<Context> ctx) {
    const std::size_t body_size = ctx->GetRequest().body.size();
    const std::size_t answer_size = serve(ctx);
    ctx.reset();
    if (body_size >= kLargeExchange || answer_size >= kLargeExchange) platform::memory::ReleaseFreed();
  }

  // On the worker that took the parked connection: what its client sent.
  // A whole request is served here; anything else goes to the strand,
  // which reads it again from the buffer.
  void serve_parked() {
    ssize_t n;
    do {
      auto space = buffer_.prepare(kHeaderRead);
      n = ::recv(socket_fd_, space.data(), space.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!park()) to_strand([self = this->shared_from_this()] { self->resume(); });
      return;
    }
    if (n < 0) return to_strand([self = this->shared_from_this()] { self->close_now(); });
    if (n == 0) {
      input_ended_ = true;
      return to_strand([self = this->shared_from_this()] { self->resume(); });
    }
    buffer_.commit(static_cast<std::size_t>(n));
    reader_.emplace(RequestReader::Limits{server_->options.header_limit, server_->options.body_limit});
    const auto data = buffer_.data();
    const std::size_t used = reader_->Feed({static_cast<const char*>(data.data()), data.size()});
    if (reader_->stage() != RequestReader::Stage::kDone) {
      reader_.reset();
      return to_strand([self = this->shared_from_this()] { self->resume(); });
    }
    buffer_.consume(used);
    auto ctx = take_request();
    const auto answered = run_front(*ctx);
    if (!answered) return to_strand([self = this->shared_from_this()] { self->close_now(); });
    if (*answered) {
      server_->front_on_workers.Add();
      if (ctx->Hijacked()) return to_strand([self = this->shared_from_this(), ctx] { self->hand_over(*ctx); });
      // The front may answer the next request as well (a flood it refuses):
      // the I/O thread reads it, and no worker is woken for it.
      send_from_worker(*ctx, false);
      run_after_answer(*ctx);
      return;
    }
    if (!take_pending())
      return to_strand(
          [self = this->shared_from_this()] { self->answer_plain(503, "503 Service Unavailable", false); });
    work(std::move(ctx));
  }

  // On the strand: the next request of a connection the workers had,
  // whose wait began at the last answer's end.
  void resume() { read_request(answered_at()); }

  std::chrono::steady_clock::time_point answered_at() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(answered_at_.load()));
  }

  // On the worker, once the whole answer is in the socket and the
  // connection stays: true when the connection was parked with the
  // workers. From then on another worker may be serving its next request:
  // nothing of the session is touched here any more. Bytes already in the
  // buffer, or the client's end, are no news to the socket: those go to
  // the strand as any answer does, and so does a connection during a stop.
  bool park() {
    if constexpr (kTls) {
      return false;
    } else {
      if (owner_.load() != kWorker || buffer_.size() > 0 || input_ended_ || server_->shutting_down) return false;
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
      owner_.store(kParked);
      // A stop that began meanwhile may have found it still working: the
      // kick that the stop gives parked connections is given here.
      if (server_->shutting_down) ::shutdown(socket_fd_, SHUT_RDWR);
      const bool again = parked_before_;
      parked_before_ = true;
      if (server_->workers->Park(socket_fd_, *this, again)) return true;
      parked_before_ = false;
      int owner = kParked;
      while (!owner_.compare_exchange_weak(owner, kWorker)) {
        owner = kParked;
        std::this_thread::yield();
      }
      parked_self_.reset();  // the caller holds it too
      return false;
    }
  }

  // On the strand, for a parked connection whose time is up or whose
  // server stops: the worker its end wakes hands it back to be closed.
  void kick() {
    int owner = kParked;
    if (!owner_.compare_exchange_strong(owner, kKicking)) return;
    ::shutdown(socket_fd_, SHUT_RDWR);
    owner_.store(kParked);
  }

  // On a worker: the strand takes the connection back and runs `step`.
  template <class Step>
  void to_strand(Step step) {
    if constexpr (!kTls) {
      if (detached_) {
        detached_ = false;
        beast::error_code ec;
        raw_socket(stream_).assign(remote_.protocol(), socket_fd_, ec);
        // The strand's step then fails on a closed socket and ends it.
        if (ec) ::close(socket_fd_);
      }
      owner_.store(kStrand);
    }
    net::post(stream_.get_executor(), std::move(step));
  }

  // On a worker: the handler, the answer and the work after it. Returns
  // the size of the answer sent.
  std::size_t serve(const std::shared_ptr<Context>& ctx) {
    server_->handled.Add();
    try {
      server_->handler(*ctx);
    } catch (...) {
      // A failure nobody answered: end the request without an answer.
      to_strand([self = this->shared_from_this()] { self->close_now(); });
      after_answer(*ctx);
      return 0;
    }
    if (ctx->Hijacked()) {
      // The taker gets the request itself, so its work comes first.
      run_after_answer(*ctx);
      to_strand([self = this->shared_from_this(), ctx] { self->hand_over(*ctx); });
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
  void after_answer(Context& ctx) {
    run_after_answer(ctx);
    --server_->pending;
  }

  static void run_after_answer(Context& ctx) {
    try {
      RunAfterAnswer(ctx);
    } catch (const std::exception& e) {
      platform::log::Std(std::string("http: work after the answer failed: ") + e.what());
    } catch (...) {
      platform::log::Std("http: work after the answer failed");
    }
  }

  void respond(Context& ctx) {
    if (ctx.Hijacked()) return hand_over(ctx);
    bool close = false;
    auto wire = std::make_shared<Wire>(wire_of(ctx, close));
    if constexpr (!kTls) {
      if (!file_) return send_now(std::move(wire), close);
    }
    write(std::move(wire), 0, close);
  }

  // An answer made on the strand goes straight into the socket, which
  // nearly always takes a short one whole: no write timer is armed and no
  // completion queued for it. What the socket does not take is written as
  // any answer is.
  void send_now(std::shared_ptr<Wire> wire, bool close) {
    std::array<iovec, 2> parts{iovec{wire->head.data(), wire->head.size()},
                               iovec{wire->body.data(), wire->body.size()}};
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

  // Reads only what was fixed before the request left the strand. A file
  // body is kept to follow the text; the answer's body string moves into
  // the wire (nothing reads it after the answer).
  Wire wire_of(Context& ctx, bool& close) {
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

  // The worker writes the answer straight into the socket, which nothing
  // else touches while the handler runs (no operation is pending on it);
  // the strand only learns how far it got, so the answer does not wait for
  // an I/O thread to wake up. What the socket did not take is written by
  // the strand, under the write time limit. A TLS answer is all written by
  // the strand.
  std::size_t send_from_worker(Context& ctx, bool may_park = true) {
    bool close = false;
    auto wire = std::make_shared<Wire>(wire_of(ctx, close));
    if (file_ && file_->Size() <= kInlineFile) inline_file(*wire);
    const std::size_t size = wire->size();
    if constexpr (kTls) {
      to_strand([self = this->shared_from_this(), wire, close] { self->write(wire, 0, close); });
      return size;
    }
    // A file body follows in the same segments, and its first part goes
    // out from here as well, so the client does not wait for the strand.
    const int more = file_ ? MSG_MORE : 0;
    iovec parts[2] = {{wire->head.data(), wire->head.size()}, {wire->body.data(), wire->body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = wire->body.empty() ? 1 : 2;
    const ssize_t sent = ::sendmsg(socket_fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL | more);
    const int error = sent < 0 ? errno : 0;
    if (file_ && sent == static_cast<ssize_t>(size) && !copy_file_turn()) {
      to_strand([self = this->shared_from_this()] { self->close_now(); });
      return size;
    }
    const bool whole = sent == static_cast<ssize_t>(size) && (!file_ || file_offset_ >= file_->Size());
    if (whole && !close && may_park && park()) return size;
    to_strand([self = this->shared_from_this(), wire, sent, error, close] {
      if (sent < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) return self->close_now();
      const std::size_t done = sent < 0 ? 0 : static_cast<std::size_t>(sent);
      if (done < wire->size()) return self->write(wire, done, close);
      self->after_write(close);
    });
    return size;
  }

  // The file's bytes become the wire's body. A file that reads short (it
  // shrank) stays a file body, whose sending notices and ends the answer.
  void inline_file(Wire& wire) {
    std::string body(static_cast<std::size_t>(file_->Size()), '\0');
    if (file_->ReadAt(0, body.data(), body.size()) != static_cast<std::int64_t>(body.size())) return;
    wire.body = std::move(body);
    file_.reset();
  }

  void hand_over(Context& ctx) {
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

  void answer_plain(int status, std::string_view text, bool close) {
    close = close || server_->shutting_down;
    reader_.reset();
    auto plain = wire_text(11, status, {{"Content-Type", "text/plain; charset=utf-8"}}, text, {}, false, close);
    write(std::make_shared<Wire>(Wire{std::move(plain), {}}), 0, close);
  }

  // Writes the wire from byte `from` on.
  void write(std::shared_ptr<Wire> wire, std::size_t from, bool close) {
    stream_expires_after(server_->options.write_timeout);
    const std::size_t in_head = std::min(from, wire->head.size());
    const std::array<net::const_buffer, 2> parts{
        net::buffer(wire->head.data() + in_head, wire->head.size() - in_head),
        net::buffer(wire->body.data() + (from - in_head), wire->body.size() - (from - in_head))};
    net::async_write(stream_, parts, [self = this->shared_from_this(), wire, close](beast::error_code ec, std::size_t) {
      // A slow reader's large answer outlives its request.
      if (wire->size() >= kLargeExchange) platform::memory::ReleaseFreed();
      if (ec) return self->close_now();
      self->after_write(close);
    });
  }

  void after_write(bool close) {
    if (file_) return send_file_piece(close);
    if (close && linger_ && !kTls) return linger();
    if (close) return close_now(true);
    read_request();
  }

  // The file body has one write deadline for the whole of it.
  void send_file_piece(bool close) {
    if (file_offset_ >= file_->Size()) {
      file_.reset();
      file_piece_.clear();
      file_piece_.shrink_to_fit();
      file_started_ = sending_file_ = false;
      return after_write(close);
    }
    if (!file_started_) {
      file_started_ = true;
      if constexpr (kTls)
        stream_expires_after(server_->options.write_timeout);
      else
        send_within(server_->options.write_timeout);
    }
    if constexpr (kTls)
      read_file_piece(close);
    else
      copy_file_piece(close);
  }

  // Plain connections: the kernel copies the file to the socket on the I/O
  // thread, no worker and no buffer of ours; a full socket is waited for.
  void copy_file_piece(bool close) {
    if (!copy_file_turn()) return close_now();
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
  bool copy_file_turn() {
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
  // encrypted and written by the strand.
  void read_file_piece(bool close) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kFilePiece, file_->Size() - file_offset_));
    file_piece_.resize(want);
    server_->workers->Post([self = this->shared_from_this(), want, close] {
      const std::int64_t n = self->file_->ReadAt(self->file_offset_, self->file_piece_.data(), want);
      net::post(self->stream_.get_executor(), [self, n, close] { self->write_file_piece(n, close); });
    });
  }

  void write_file_piece(std::int64_t n, bool close) {
    // A file that shrank or cannot be read: the announced length cannot be kept.
    if (n <= 0) return close_now();
    file_offset_ += static_cast<std::uint64_t>(n);
    net::async_write(stream_, net::buffer(file_piece_.data(), static_cast<std::size_t>(n)),
                     [self = this->shared_from_this(), close](beast::error_code ec, std::size_t) {
                       if (ec) return self->close_now();
                       self->send_file_piece(close);
                     });
  }

  // After a refusal the client may still be sending: closing with its
  // bytes unread would reset the connection, and the reset can destroy the
  // answer before the client reads it. So the sending side is closed
  // first, and what still comes is read and dropped for a short while.
  void linger() {
    beast::error_code ignored;
    raw_socket(stream_).shutdown(tcp::socket::shutdown_send, ignored);
    read_within(kLinger);
    buffer_.clear();
    discard(kLingerBytes);
  }

  void discard(std::size_t budget) {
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
  void close_now(bool graceful = false) {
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
    raw_socket(stream_).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).close();
  }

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
  bool file_started_ = false;     // the file body's write deadline is set
  bool sending_file_ = false;     // a kernel-copied file body is under the deadline
  bool file_turn_ended_ = false;  // the socket took less than offered (see copy_file_turn)
  // Who has a plain connection: the strand, a worker (from the post of a
  // request until to_strand or park), or the workers' wait (park), which
  // a kick interrupts for the length of one system call.
  enum Owner : int { kStrand, kWorker, kParked, kKicking };
  std::atomic<int> owner_{kStrand};
  std::atomic<std::chrono::steady_clock::rep> answered_at_{0};  // set by park; read by the deadline
  std::shared_ptr<Session> parked_self_;  // the parked connection's life, taken by the worker it wakes
  bool detached_ = false;                 // the socket left the reactor for the workers' wait (see park)
  bool parked_before_ = false;            // the socket is known to the workers' wait
};

template <class Stream>
void ServerCore::start_session(tcp::socket socket) {
  std::shared_ptr<SessionBase> session;
  if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
    auto s = std::make_shared<Session<beast::tcp_stream>>(this, beast::tcp_stream(std::move(socket)));
    s->start();
  } else {
    auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
        this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls));
    s->start();
  }
}

void ServerCore::accept() {
  net::io_context& context = *io[next_io];
  next_io = (next_io + 1) % io.size();
  acceptor->async_accept(net::make_strand(context), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors or a connection reset before it was taken: try again shortly.
      retry_timer->expires_after(std::chrono::milliseconds(50));
      retry_timer->async_wait([this](beast::error_code wec) {
        if (!wec && acceptor->is_open()) accept();
      });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (tls)
      start_session<beast::ssl_stream<beast::tcp_stream>>(std::move(socket));
    else
      start_session<beast::tcp_stream>(std::move(socket));
    accept();
  });
}

std::expected<void, std::string> ServerCore::serve() {
  const std::string& address = options.address;
  std::string host, port_text;
  if (!split_address(address, host, port_text))
    return std::unexpected("listen tcp " + address + ": missing port in address");
  // Set up under the lock, so that a Shutdown or a stop that comes first
  // finds nothing started and one that comes later finds it all: threads
  // started after the stop would be left unjoined.
  std::unique_lock lock(mu);
  if (closed || stopped) return {};
  beast::error_code ec;
  tcp::endpoint endpoint;
  {
    tcp::resolver resolver(*io[0]);
    auto results = resolver.resolve(host.empty() ? "0.0.0.0" : host, port_text,
                                    tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || results.empty())
      return std::unexpected("listen tcp " + address + ": lookup " + host + ": " +
                             (ec ? ec.message() : "no such host"));
    endpoint = results.begin()->endpoint();
  }
  acceptor.emplace(*io[0]);
  const char* op = "socket";
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) {
    op = "bind";
    acceptor->bind(endpoint, ec);
  }
  if (!ec) {
    op = "listen";
    acceptor->listen(net::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    acceptor.reset();
    return std::unexpected("listen tcp " + address + ": " + op + ": " + ec.message());
  }
  port = acceptor->local_endpoint().port();
  // sendfile (on the I/O threads and the workers) has no MSG_NOSIGNAL: a
  // client gone in the middle of a file must give EPIPE, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  retry_timer.emplace(*io[0]);
  workers.emplace(options.workers ? options.workers : 1);

  accept();
  for (auto& context : io) {
    io_threads.emplace_back([&ioc = *context] {
      auto work = net::make_work_guard(ioc);
      // Whatever a connection's step throws ends that connection (its
      // state goes with the unwound handler), never the I/O thread.
      for (;;) {
        try {
          ioc.run();
          return;
        } catch (const std::exception& e) {
          platform::log::Std(std::string("http: connection ended by a failure: ") + e.what());
        } catch (...) {
          platform::log::Std("http: connection ended by a failure");
        }
      }
    });
    pthread_setname_np(io_threads.back().native_handle(), kIoThreadName);
  }
  listening = true;

  changed.wait(lock, [this] { return closed; });
  return {};
}

struct Server::Impl : ServerCore {
  using ServerCore::ServerCore;
};

Server::Server(ServerOptions options, HandlerFn handler, FrontFn front)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(handler), std::move(front))) {}

Server::~Server() { impl_->stop_threads(); }

// Serving holds its own share of the state: once Shutdown has returned, the
// Server may be destroyed while this call is still waking up and returning.
std::expected<void, std::string> Server::ListenAndServe() {
  const std::shared_ptr<Impl> core = impl_;
  return core->serve();
}

std::expected<void, std::string> Server::ListenAndServeTLS(const std::string& cert_file, const std::string& key_file) {
  const std::shared_ptr<Impl> core = impl_;
  core->options.cert_file = cert_file;
  core->options.key_file = key_file;
  if (!readable(cert_file)) return std::unexpected("open " + cert_file + ": no such file or directory");
  if (!readable(key_file)) return std::unexpected("open " + key_file + ": no such file or directory");
  try {
    ssl::context ctx(ssl::context::tls_server);
    ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    ctx.use_certificate_chain_file(cert_file);
    ctx.use_private_key_file(key_file, ssl::context::pem);
    core->tls.emplace(std::move(ctx));
  } catch (const std::exception& e) {
    return std::unexpected(std::string("tls: ") + e.what());
  }
  return core->serve();
}

std::expected<void, std::string> Server::Shutdown(std::chrono::steady_clock::time_point deadline) {
  ServerCore& s = *impl_;
  {
    std::lock_guard lock(s.mu);
    s.closed = true;
    s.changed.notify_all();
  }
  s.shutting_down = true;
  if (s.acceptor) {
    // Shared with the posted step, which may run after this call gave up.
    auto done = std::make_shared<std::promise<void>>();
    auto closed = done->get_future();
    net::post(*s.io[0], [&s, done] {
      beast::error_code ignored;
      s.acceptor->close(ignored);
      if (s.retry_timer) s.retry_timer->cancel();
      done->set_value();
    });
    if (closed.wait_until(deadline) != std::future_status::ready) return std::unexpected("context deadline exceeded");
  }
  // Close every connection that waits for a request; the others close
  // after their answer. Then wait for the last one to go.
  std::vector<std::shared_ptr<SessionBase>> live;
  {
    std::lock_guard lock(s.mu);
    for (auto& [id, weak] : s.sessions)
      if (auto p = weak.lock()) live.push_back(std::move(p));
  }
  for (auto& p : live) p->close_if_idle();
  live.clear();
  std::unique_lock lock(s.mu);
  if (!s.changed.wait_until(lock, deadline, [&s] { return s.sessions.empty(); }))
    return std::unexpected("context deadline exceeded");
  lock.unlock();
  return {};
}

std::uint16_t Server::Port() const { return impl_->port; }

ServerCounts Server::Counts() const {
  ServerCounts c;
  c.front_on_io = impl_->front_on_io.Sum();
  c.front_on_workers = impl_->front_on_workers.Sum();
  c.handled = impl_->handled.Sum();
  std::lock_guard lock(impl_->mu);
  c.connections = impl_->sessions.size();
  return c;
}
bool Server::Listening() const { return impl_->listening; }

}  // namespace platform::http
