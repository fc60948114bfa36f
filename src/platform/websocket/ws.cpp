#include "platform/websocket/ws.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json.hpp>
#include <deque>
#include <memory>
#include <variant>

#include "platform/http/upgrade.h"
#include "platform/json/json.h"
#include "platform/log/log.h"
#include "platform/websocket/handshake.h"

namespace platform::websocket {

namespace {

namespace beast = boost::beast;
namespace bws = boost::beast::websocket;
namespace net = boost::asio;

// Incoming frames are dropped, so they need not be large.
constexpr std::size_t kReadLimit = 64 * 1024;
// A client that reads nothing must not make the server hold its messages
// without bound: beyond this many waiting messages it is closed.
constexpr std::size_t kOutboxLimit = 1024;

std::string first_subprotocol(std::string_view header) {
  const auto comma = header.find(',');
  std::string_view first = header.substr(0, comma);
  while (!first.empty() && (first.front() == ' ' || first.front() == '\t')) first.remove_prefix(1);
  while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
  return std::string(first);
}

// A completion handler of any type behind one type. It keeps the handler's
// executor, on which the stream's operation completes; the websocket's
// operations need no other property of their handlers from the stream.
template <class... Args>
class AnyHandler {
 public:
  using executor_type = net::any_io_executor;

  template <class Handler>
  AnyHandler(Handler handler, const executor_type& fallback)
      : executor_(net::get_associated_executor(handler, fallback)),
        call_(std::make_unique<Call<Handler>>(std::move(handler))) {}

  executor_type get_executor() const noexcept { return executor_; }

  void operator()(Args... args) {
    auto call = std::move(call_);
    call->Invoke(std::move(args)...);
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void Invoke(Args... args) = 0;
  };
  template <class Handler>
  struct Call final : Base {
    explicit Call(Handler h) : handler(std::move(h)) {}
    void Invoke(Args... args) override { std::move(handler)(std::move(args)...); }
    Handler handler;
  };

  executor_type executor_;
  std::unique_ptr<Base> call_;
};

using Done = AnyHandler<beast::error_code, std::size_t>;
using TeardownDone = AnyHandler<beast::error_code>;

// At most this many buffers of a sequence go into one read or write; a
// read or write of some bytes may take fewer than it is offered, and the
// websocket's own sequences are shorter.
constexpr std::size_t kMaxBuffers = 16;

template <class Buffer>
struct Buffers {
  std::array<Buffer, kMaxBuffers> items{};
  std::size_t count = 0;
  const Buffer* begin() const { return items.data(); }
  const Buffer* end() const { return items.data() + count; }
};

// Empty buffers are left out: a read or write that gets only empty ones
// while the sequence holds bytes would look like the end of the stream.
template <class Buffer, class Sequence>
Buffers<Buffer> first_buffers(const Sequence& sequence) {
  Buffers<Buffer> out;
  for (auto it = net::buffer_sequence_begin(sequence), end = net::buffer_sequence_end(sequence);
       it != end && out.count < kMaxBuffers; ++it) {
    const Buffer buffer(*it);
    if (buffer.size() != 0) out.items[out.count++] = buffer;
  }
  return out;
}

// The connection under the websocket, plain or TLS, behind one type, so the
// websocket's code is compiled once and not once per kind of stream. It
// yields first the bytes the server read past the upgrade request: a client
// may send its first frame in the same packet, and those bytes belong to
// the websocket.
class Transport {
 public:
  using executor_type = net::any_io_executor;
  using Stream = decltype(platform::http::Upgrade::stream);

  Transport(Stream&& stream, beast::flat_buffer&& prefix) : stream_(std::move(stream)), prefix_(std::move(prefix)) {}

  executor_type get_executor() noexcept {
    return std::visit([](auto& s) -> executor_type { return s.get_executor(); }, stream_);
  }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return net::async_initiate<Token, void(beast::error_code, std::size_t)>(
        [this](auto handler, const MutableBuffers& into) {
          read_some(first_buffers<net::mutable_buffer>(into), Done(std::move(handler), get_executor()));
        },
        token, buffers);
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return net::async_initiate<Token, void(beast::error_code, std::size_t)>(
        [this](auto handler, const ConstBuffers& from) {
          write_some(first_buffers<net::const_buffer>(from), Done(std::move(handler), get_executor()));
        },
        token, buffers);
  }

  void expires_never() {
    std::visit([](auto& s) { beast::get_lowest_layer(s).expires_never(); }, stream_);
  }

  void close() {
    std::visit([](auto& s) { beast::get_lowest_layer(s).close(); }, stream_);
  }

  void async_tear_down(beast::role_type role, TeardownDone done) {
    std::visit(
        [&](auto& s) {
          using bws::async_teardown;
          async_teardown(role, s, std::move(done));
        },
        stream_);
  }

 private:
  void read_some(Buffers<net::mutable_buffer> into, Done done) {
    if (prefix_.size() == 0) {
      std::visit([&](auto& s) { s.async_read_some(into, std::move(done)); }, stream_);
      return;
    }
    const std::size_t n = net::buffer_copy(into, prefix_.data());
    prefix_.consume(n);
    if (prefix_.size() == 0) prefix_.shrink_to_fit();
    // Completes as a read does: later, on the handler's executor.
    auto ex = done.get_executor();
    net::post(ex, beast::bind_front_handler(std::move(done), beast::error_code{}, n));
  }

  void write_some(Buffers<net::const_buffer> from, Done done) {
    std::visit([&](auto& s) { s.async_write_some(from, std::move(done)); }, stream_);
  }

  Stream stream_;
  beast::flat_buffer prefix_;
};

// A websocket that times out closes the socket underneath.
void beast_close_socket(Transport& transport) { transport.close(); }

// Closing a websocket tears down the stream underneath.
template <class Handler>
void async_teardown(beast::role_type role, Transport& transport, Handler&& handler) {
  transport.async_tear_down(role, TeardownDone(std::forward<Handler>(handler), transport.get_executor()));
}

// Text frames must carry UTF-8, and the greeting names the id and the
// channel, which come from the path (where %ff is a byte like any other).
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t more = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      more = 1, cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2, cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= more) return false;  // cut short
    for (std::size_t k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += more + 1;
  }
  return true;
}

std::string connected_text(const std::string& id, const std::string& channel) {
  boost::json::object data{{"id", id}, {"channel", channel}};
  return platform::json::serialize(
      boost::json::object{{"code", 200}, {"data", std::move(data)}, {"msg", "ws connect success"}});
}

class Session : public Connection, public std::enable_shared_from_this<Session> {
 public:
  Session(Hub& hub, Transport::Stream&& stream, beast::flat_buffer&& read_ahead,
          platform::http::Upgrade::BeastRequest request, std::string id, std::string channel, std::string protocol)
      : hub_(hub),
        ws_(std::move(stream), std::move(read_ahead)),
        request_(std::move(request)),
        id_(std::move(id)),
        channel_(std::move(channel)),
        protocol_(std::move(protocol)) {}

  void Start() {
    // The server's read and write limits stop here; the websocket's own
    // handshake limit and idle pings take over.
    ws_.next_layer().expires_never();
    auto timeouts = bws::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(60);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kReadLimit);
    ws_.set_option(bws::stream_base::decorator([protocol = protocol_](bws::response_type& res) {
      // No library name or version in what a client sees (the handshake
      // would add the library's own when the field is absent).
      res.set(beast::http::field::server, "brandel");
      if (!protocol.empty()) res.set(beast::http::field::sec_websocket_protocol, protocol);
    }));
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
  }

  void Send(std::string text) override {
    net::post(ws_.get_executor(),
              [self = shared_from_this(), text = std::move(text)]() mutable { self->queue(std::move(text)); });
  }

  void Close() override {
    net::post(ws_.get_executor(), [self = shared_from_this()] { self->begin_close(); });
  }

  void Registered() override { Send(connected_text(id_, channel_)); }

 private:
  void on_accept(beast::error_code ec) {
    if (ec) {
      platform::log::Std("websocket connect error: " + channel_);
      return;
    }
    hub_.Register(id_, channel_, shared_from_this());
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->closed_ = true;
        self->hub_.Unregister(self->id_, self->channel_, self.get());
        return;
      }
      self->buffer_.clear();
      self->read();
    });
  }

  void queue(std::string text) {
    if (closing_ || closed_) return;
    if (outbox_.size() >= kOutboxLimit) return begin_close();
    outbox_.push_back(std::move(text));
    if (outbox_.size() == 1) write();
  }

  void write() {
    ws_.text(true);
    ws_.async_write(net::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->outbox_.pop_front();
      if (ec) {
        self->outbox_.clear();
        return;
      }
      if (!self->outbox_.empty()) return self->write();
      if (self->closing_) self->close_now();
    });
  }

  void begin_close() {
    if (closing_ || closed_) return;
    closing_ = true;
    // A close is a write: it waits until the message being written is out.
    if (outbox_.empty())
      close_now();
    else
      outbox_.resize(1);
  }

  void close_now() {
    ws_.async_close(bws::close_code::normal, [self = shared_from_this()](beast::error_code) {});
  }

  Hub& hub_;
  // No compression is offered (permessage-deflate is off by default), so
  // the websocket is compiled without it.
  bws::stream<Transport, false> ws_;
  platform::http::Upgrade::BeastRequest request_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  bool closing_ = false;
  bool closed_ = false;
  std::string id_, channel_, protocol_;
};

void connect(Hub& hub, platform::http::Context& c) {
  std::string id(c.Param("id")), channel(c.Param("channel"));
  if (!valid_utf8(id) || !valid_utf8(channel)) {
    platform::log::Std("websocket connect error: " + channel);
    c.String(400, "text/plain; charset=utf-8", "The websocket id and channel must be UTF-8 text");
    return;
  }
  if (auto refusal = HandshakeRefusal(c)) {
    platform::log::Std("websocket connect error: " + channel);
    if (refusal->status == 426) c.SetHeader("Sec-WebSocket-Version", "13");
    c.String(refusal->status, "text/plain; charset=utf-8", std::move(refusal->text));
    return;
  }
  std::string protocol = first_subprotocol(c.GetHeader("Sec-WebSocket-Protocol"));
  c.Hijack([&hub, id = std::move(id), channel = std::move(channel),
            protocol = std::move(protocol)](platform::http::Upgrade& up) mutable {
    auto session = std::make_shared<Session>(hub, std::move(up.stream), std::move(up.buffer), std::move(up.request), id,
                                             channel, protocol);
    session->Start();
  });
}

void disconnect(Hub& hub, platform::http::Context& c) {
  hub.Unregister(std::string(c.Param("id")), std::string(c.Param("channel")));
  c.Set("result", std::string("ws close success"));
  c.Json(200, boost::json::object{{"code", 200}, {"data", "ws close success"}, {"msg", "success"}});
}

}  // namespace

platform::http::Handler WsClient(Hub& hub) {
  return platform::http::Handler("WsClient", [&hub](platform::http::Context& c) { connect(hub, c); });
}

platform::http::Handler UnWsClient(Hub& hub) {
  return platform::http::Handler("UnWsClient", [&hub](platform::http::Context& c) { disconnect(hub, c); });
}

}  // namespace platform::websocket
