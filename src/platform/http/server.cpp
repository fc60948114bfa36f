// The server: the accept loop, the threads and the stop. A connection's
// roads are in session/ (the only other files that see Beast and Asio,
// which are costly to compile; only this file includes them).
#include "platform/http/server.h"

#include <pthread.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <csignal>
#include <fstream>
#include <future>
#include <string>

#include "platform/http/session/core.h"
#include "platform/http/session/file_road.h"
#include "platform/http/session/io_road.h"
#include "platform/http/session/session.h"
#include "platform/http/session/worker_road.h"
#include "platform/log/log.h"

namespace platform::http {

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using session::Session;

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

}  // namespace

namespace session {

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

Result<void> ServerCore::serve() {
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

}  // namespace session

struct Server::Impl : session::ServerCore {
  using ServerCore::ServerCore;
};

Server::Server(ServerOptions options, HandlerFn handler, FrontFn front)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(handler), std::move(front))) {}

Server::~Server() { impl_->stop_threads(); }

// Serving holds its own share of the state: once Shutdown has returned, the
// Server may be destroyed while this call is still waking up and returning.
Result<void> Server::ListenAndServe() {
  const std::shared_ptr<Impl> core = impl_;
  return core->serve();
}

Result<void> Server::ListenAndServeTLS(const std::string& cert_file, const std::string& key_file) {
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

Result<void> Server::Shutdown(std::chrono::steady_clock::time_point deadline) {
  session::ServerCore& s = *impl_;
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
  std::vector<std::shared_ptr<session::SessionBase>> live;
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
