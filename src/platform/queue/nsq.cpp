/*
 * Publishes over one shared connection to the first nsqd address and consumes over one connection
 * and thread per stream and address. Opening a connection covers name lookup, connect and the
 * identifying handshake; a consumer thread then subscribes, asks for messages with RDY and reads
 * frames in a loop, answering heartbeats and finishing or requeueing messages on the same socket.
 * A consumer connection that fails is opened again until the queue stops. The threads share the
 * state object, whose stop flag is polled while they wait for frames; publishing has a mutex of
 * its own, so it does not hold up the consumers.
 */
#include "platform/queue/nsq.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/json/json.h"
#include "platform/log/log.h"
#include "platform/queue/tasks.h"

namespace platform::queue {

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int32_t kFrameResponse = 0;
constexpr int32_t kFrameError = 1;
constexpr int32_t kFrameMessage = 2;
// nsqd's own default limit is 1 MiB per message; a larger frame means a
// confused peer, not a message.
constexpr uint32_t kMaxFrame = 16u << 20;
constexpr milliseconds kSlice{100};

std::string be32(uint32_t v) {
  std::string s(4, '\0');
  s[0] = static_cast<char>(v >> 24);
  s[1] = static_cast<char>(v >> 16);
  s[2] = static_cast<char>(v >> 8);
  s[3] = static_cast<char>(v);
  return s;
}

uint32_t read_be32(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

// On the wire a frame is a four-byte size, a four-byte type and the data. The size counts the type
// but not itself, so an "OK" response has size 6.
struct Frame {
  int32_t type = 0;
  std::string data;
};

// One nsqd connection: a non-blocking socket driven by poll, so every wait
// has a deadline and a reader notices a stop within a slice.
class Conn {
 public:
  static Result<std::unique_ptr<Conn>> Open(const std::string& addr, const NsqOptions& o) {
    // The last colon is the separator because an IPv6 host has colons of its own; the brackets
    // around such a host are taken off below, as getaddrinfo does not accept them. An empty host
    // means localhost.
    auto colon = addr.rfind(':');
    if (colon == std::string::npos) return std::unexpected("nsq " + addr + ": missing port");
    std::string host = addr.substr(0, colon), port = addr.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(host.empty() ? "localhost" : host.c_str(), port.c_str(), &hints, &found); rc != 0)
      return std::unexpected("nsq " + addr + ": " + gai_strerror(rc));
    std::string failure = "no address";
    // The resolved addresses are tried in turn, each with its own dial timeout. The first that
    // connects settles it: a handshake that fails there is returned without trying the rest.
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
      int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
      if (fd < 0) continue;
      auto conn = std::unique_ptr<Conn>(new Conn(fd, addr, o));
      if (auto c = conn->connect(ai->ai_addr, ai->ai_addrlen); !c) {
        failure = c.error().text;
        continue;
      }
      freeaddrinfo(found);
      return conn->handshake().transform([&] { return std::move(conn); });
    }
    freeaddrinfo(found);
    return std::unexpected("nsq " + addr + ": connect: " + failure);
  }

  ~Conn() { ::close(fd_); }

  Result<void> Send(std::string_view bytes) {
    auto deadline = Clock::now() + options_.write_timeout;
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it SIGPIPE
      // could end the process.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return fail(std::strerror(errno));
      if (auto w = wait(POLLOUT, deadline, nullptr); !w) return std::unexpected(w.error());
    }
    return {};
  }

  // A command is a text line, for some commands followed by a body with its length in front: "PUB
  // t" with the body "{}" goes out as the line, a newline, the bytes 0, 0, 0, 2 and "{}". One Send
  // carries it all, under one deadline.
  Result<void> Command(std::string_view line, std::optional<std::string_view> body = std::nullopt) {
    std::string out(line);
    out += '\n';
    if (body) {
      out += be32(static_cast<uint32_t>(body->size()));
      out += *body;
    }
    return Send(out);
  }

  // One frame; an empty optional means `stop` was raised.
  Result<std::optional<Frame>> Read(milliseconds timeout, const std::atomic<bool>* stop) {
    // Size and contents share this deadline. If stop comes up halfway, the bytes read so far are
    // lost, so the connection cannot be read from again afterwards.
    auto deadline = Clock::now() + timeout;
    std::string head, rest;
    return read_exact(4, head, deadline, stop)
        .and_then([&](bool read) -> Result<bool> {
          if (!read) return false;
          uint32_t size = read_be32(head.data());
          if (size < 4 || size > kMaxFrame) return fail("bad frame size " + std::to_string(size));
          return read_exact(size, rest, deadline, stop);
        })
        .transform([&](bool read) -> std::optional<Frame> {
          if (!read) return std::nullopt;
          return Frame{static_cast<int32_t>(read_be32(rest.data())), rest.substr(4)};
        });
  }

  // The next frame that is not a heartbeat (heartbeats are answered).
  Result<Frame> Answer(milliseconds timeout) {
    for (;;) {
      // The timeout starts anew after a heartbeat. Read gets no stop flag here, so its optional is
      // filled whenever there is no error, and `*f` is used without a check.
      auto f = Read(timeout, nullptr);
      if (!f) return std::unexpected(f.error());
      if ((*f)->type == kFrameResponse && (*f)->data == "_heartbeat_") {
        if (auto s = Command("NOP"); !s) return std::unexpected(s.error());

        continue;
      }
      return std::move(**f);
    }
  }

  const std::string& addr() const { return addr_; }

 private:
  Conn(int fd, std::string addr, const NsqOptions& o) : fd_(fd), addr_(std::move(addr)), options_(o) {}

  std::unexpected<Error> fail(const std::string& what) const { return Fault("nsq " + addr_ + ": " + what); }

  // Waits for `events`; false when stop was raised.
  Result<bool> wait(short events, Clock::time_point deadline, const std::atomic<bool>* stop) {
    for (;;) {
      if (stop != nullptr && stop->load()) return false;
      // Cut to whole milliseconds, so less than one left counts as timed out. With 250 left, the
      // polls last at most 100, 100 and 50.
      auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return fail("i/o timeout");
      pollfd p{fd_, events, 0};
      int rc = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()));
      if (rc < 0 && errno != EINTR) return fail(std::strerror(errno));
      // Errors and hang-ups also count as ready; the send, recv or SO_ERROR check that follows
      // tells what happened.
      if (rc > 0) return true;
    }
  }

  Result<bool> read_exact(size_t n, std::string& out, Clock::time_point deadline, const std::atomic<bool>* stop) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
      if (r > 0) {
        got += static_cast<size_t>(r);
        continue;
      }
      if (r == 0) return fail("connection closed by nsqd");
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return fail(std::strerror(errno));
      auto w = wait(POLLIN, deadline, stop);
      if (!w || !*w) return w;
    }
    return true;
  }

  Result<void> connect(const sockaddr* sa, socklen_t len) {
    if (::connect(fd_, sa, len) == 0) return {};
    // A non-blocking connect may still be in progress; writability then says only that it ended,
    // and SO_ERROR whether it worked. The errors here carry no address, as Open puts it in front.
    if (errno != EINPROGRESS) return std::unexpected(std::string(std::strerror(errno)));
    auto w = wait(POLLOUT, Clock::now() + options_.dial_timeout, nullptr);
    if (!w) return std::unexpected(std::string("timeout"));
    int err = 0;
    socklen_t el = sizeof err;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &el);
    if (err != 0) return std::unexpected(std::string(std::strerror(err)));
    return {};
  }

  Result<void> handshake() {
    if (auto s = Send("  V2"); !s) return s;
    // Without feature negotiation nsqd answers IDENTIFY with a plain "OK" instead of a JSON
    // object, which the check below relies on. The heartbeat interval is in milliseconds.
    boost::json::object identify{{"client_id", HostName()},
                                 {"hostname", HostName()},
                                 {"feature_negotiation", false},
                                 {"heartbeat_interval", options_.heartbeat_interval.count()},
                                 {"user_agent", "brandel/2.1.0"}};
    return Command("IDENTIFY", platform::json::serialize(identify))
        .and_then([&] { return Answer(options_.read_timeout); })
        .and_then([&](const Frame& f) -> Result<void> {
          if (f.type != kFrameResponse || f.data != "OK") return fail("IDENTIFY: " + f.data);
          return {};
        });
  }

  int fd_;
  std::string addr_;
  NsqOptions options_;
};

}  // namespace

bool IsValidNsqName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  constexpr std::string_view kEphemeral = "#ephemeral";
  // The suffix counts toward the 64 characters but is exempt from the character test. "#ephemeral"
  // alone is not stripped, so its '#' makes it invalid.
  if (name.size() > kEphemeral.size() && name.ends_with(kEphemeral)) name.remove_suffix(kEphemeral.size());
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

struct NsqQueue::State : std::enable_shared_from_this<State> {
  NsqOptions options;
  std::atomic<bool> stopped{false};
  std::mutex mu;  // consumers, tasks, and the stop signal
  std::condition_variable wake;
  std::map<std::string, ConsumerFunc> consumers;
  std::vector<std::thread> tasks;

  // Held for a whole PUB and its answer, so that two senders cannot mix up their answers on the
  // one connection.
  std::mutex producer_mu;
  std::unique_ptr<Conn> producer;

  void log_error(const std::string& text) const { options.log.Error("nsq queue: " + text); }

  bool pause(milliseconds d) {
    std::unique_lock lock(mu);
    return !wake.wait_for(lock, d, [&] { return stopped.load(); });
  }

  // A failed send or read drops the producer and is tried once more on a new connection; an error
  // answer from nsqd is final, and so is a failure to open. If the first try was stored but its
  // answer got lost, the second publishes the message again, so consumers must bear duplicates.
  Result<void> publish(const std::string& topic, const std::string& body) {
    std::lock_guard lock(producer_mu);
    std::string failure;
    // A connection that nsqd closed meanwhile gets one fresh try.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!producer) {
        auto c = Conn::Open(options.addresses.front(), options);
        if (!c) return std::unexpected(c.error());
        producer = std::move(*c);
      }
      auto answer =
          producer->Command("PUB " + topic, body).and_then([&] { return producer->Answer(options.read_timeout); });
      if (!answer) {
        failure = answer.error().text;
        producer.reset();
        continue;
      }
      if (answer->type == kFrameResponse && answer->data == "OK") return {};
      producer.reset();  // nsqd closes the connection after an error
      return std::unexpected("nsq PUB " + topic + ": " + answer->data);
    }
    return std::unexpected(failure);
  }

  // Gives a copy, so the consumer runs without the lock and a replacement through Register takes
  // effect from the next message.
  ConsumerFunc consumer_of(const std::string& stream) {
    std::lock_guard lock(mu);
    return consumers[stream];
  }

  // One delivery: FIN on success, REQ with a delay growing with the attempt
  // number on failure, FIN with an error line once the attempts are used up.
  Result<void> handle(Conn& conn, const std::string& stream, const std::string& data) {
    // Layout: 8 bytes of timestamp, 2 of attempts in big-endian, 16 of id, then the body. Attempts
    // bytes of 1 and 2 read as 258. A shorter frame gives an error, which makes serve give up the
    // connection.
    if (data.size() < 26) return std::unexpected("nsq: short message frame");
    uint16_t attempts =
        static_cast<uint16_t>((static_cast<unsigned char>(data[8]) << 8) | static_cast<unsigned char>(data[9]));
    std::string id = data.substr(10, 16);
    Message m;
    m.id = id;
    m.stream = stream;
    boost::system::error_code ec;
    auto body = boost::json::parse(std::string_view(data).substr(26), ec);
    // Another delivery would bring the same bytes, so the message is finished at once instead of
    // being requeued.
    if (ec || !body.is_object()) {
      log_error("topic " + stream + ": message " + id + " is not a JSON object; dropped");
      return conn.Command("FIN " + id);
    }
    m.values = std::move(body.as_object());
    auto result = Deliver(consumer_of(stream), m);
    if (result) return conn.Command("FIN " + id);
    // nsqd counts this delivery too. With the defaults, failures 1 to 4 are requeued after 1, 2, 3
    // and 4 seconds, and the fifth is given up.
    if (attempts >= options.max_attempts) {
      log_error("topic " + stream + ": message " + id + " given up after " + std::to_string(attempts) +
                " attempts: " + result.error().text);
      return conn.Command("FIN " + id);
    }
    log_error("topic " + stream + ": message " + id + ": " + result.error().text + " (delivered again later)");
    auto delay = options.requeue_delay * std::max<int>(1, attempts);
    return conn.Command("REQ " + id + " " + std::to_string(delay.count()));
  }

  // One thread's whole work for one stream at one address: connect, subscribe, serve, and start
  // over until the queue stops. Leaving an iteration destroys the connection and so closes its
  // socket.
  void consume(const std::string& stream, const std::string& addr) {
    const std::string channel = options.channel_prefix + stream;
    while (!stopped) {
      auto c = Conn::Open(addr, options);
      if (!c) {
        log_error(c.error().text);
        if (!pause(std::chrono::seconds(1))) return;
        continue;
      }
      Conn& conn = **c;
      auto answer =
          conn.Command("SUB " + stream + " " + channel).and_then([&] { return conn.Answer(options.read_timeout); });
      if (!answer || answer->type != kFrameResponse || answer->data != "OK") {
        log_error("SUB " + stream + " " + channel + ": " + (answer ? answer->data : answer.error().text));
        if (!pause(std::chrono::seconds(1))) return;
        continue;
      }
      // nsqd sends no messages before RDY; the count is how many may be unanswered at a time.
      if (auto r = conn.Command("RDY " + std::to_string(options.max_in_flight)); !r) {
        log_error(r.error().text);
        continue;
      }
      if (!serve(conn, stream)) return;
      if (!pause(std::chrono::seconds(1))) return;
    }
  }

  // Reads frames until the connection fails (true: connect again) or the
  // queue stops (false).
  bool serve(Conn& conn, const std::string& stream) {
    for (;;) {
      auto f = conn.Read(options.read_timeout, &stopped);
      if (!f) {
        log_error(f.error().text);
        return true;
      }
      if (!*f) {
        conn.Command("CLS");
        return false;
      }
      const Frame& frame = **f;
      Result<void> sent;
      if (frame.type == kFrameResponse) {
        if (frame.data == "_heartbeat_") sent = conn.Command("NOP");
        if (frame.data == "CLOSE_WAIT") return true;
      } else if (frame.type == kFrameError) {
        log_error("topic " + stream + ": " + frame.data);
      } else if (frame.type == kFrameMessage) {
        sent = handle(conn, stream, frame.data);
      }
      if (!sent) {
        log_error(sent.error().text);
        return true;
      }
    }
  }
};

NsqQueue::NsqQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}
NsqQueue::~NsqQueue() { Shutdown(); }

Result<std::shared_ptr<NsqQueue>> NsqQueue::Make(NsqOptions options) {
  if (options.addresses.empty()) return std::unexpected("nsq: no nsqd address");
  const NsqOptions defaults;
  if (options.dial_timeout.count() <= 0) options.dial_timeout = defaults.dial_timeout;
  if (options.read_timeout.count() <= 0) options.read_timeout = defaults.read_timeout;
  if (options.write_timeout.count() <= 0) options.write_timeout = defaults.write_timeout;
  if (options.heartbeat_interval.count() <= 0) options.heartbeat_interval = defaults.heartbeat_interval;
  // Heartbeats keep a quiet connection alive, so a read must outlast the gap between them: a
  // timeout of 20 seconds with a heartbeat of 30 becomes 60.
  if (options.read_timeout <= options.heartbeat_interval) options.read_timeout = 2 * options.heartbeat_interval;
  if (options.max_in_flight <= 0) options.max_in_flight = defaults.max_in_flight;
  if (options.max_attempts <= 0) options.max_attempts = defaults.max_attempts;
  if (options.requeue_delay.count() <= 0) options.requeue_delay = defaults.requeue_delay;
  auto state = std::make_shared<State>();
  state->options = std::move(options);
  return Conn::Open(state->options.addresses.front(), state->options).transform([&](std::unique_ptr<Conn> first) {
    state->producer = std::move(first);
    return std::shared_ptr<NsqQueue>(new NsqQueue(std::move(state)));
  });
}

Result<void> NsqQueue::Append(Message message) {
  if (state_->stopped) return std::unexpected("queue is shut down");
  if (!IsValidNsqName(message.stream)) return std::unexpected("nsq: invalid topic name \"" + message.stream + "\"");
  // Just the values travel; an id set by the sender is dropped, since nsqd assigns its own.
  return state_->publish(message.stream, platform::json::serialize(message.values));
}

void NsqQueue::Register(const std::string& stream, ConsumerFunc consumer) {
  auto& st = *state_;
  // Prefix and stream together must fit the name rule: a prefix of 10 characters leaves 54 for the
  // stream.
  if (!IsValidNsqName(stream) || !IsValidNsqName(st.options.channel_prefix + stream)) {
    st.log_error("invalid topic or channel name for stream \"" + stream + "\"");
    return;
  }
  std::lock_guard lock(st.mu);
  if (st.stopped) return;
  bool known = st.consumers.contains(stream);
  st.consumers[stream] = std::move(consumer);
  // The running threads look the consumer up for each message, so a replacement needs no new ones.
  if (known) return;
  for (const auto& addr : st.options.addresses)
    st.tasks.emplace_back([self = state_, stream, addr] { self->consume(stream, addr); });
}

void NsqQueue::Run() {
  std::unique_lock lock(state_->mu);
  state_->wake.wait(lock, [&] { return state_->stopped.load(); });
}

void NsqQueue::Shutdown() {
  StopTasks(*state_);
  // Waits for a publish in progress, so that its connection is not destroyed under it.
  std::lock_guard lock(state_->producer_mu);
  state_->producer.reset();
}

}  // namespace platform::queue
