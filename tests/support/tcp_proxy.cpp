#include "tcp_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "loopback.h"

namespace testsupport {

namespace {

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

uint32_t LittleEndian32(const char* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;  // the test machines are little-endian, as is the wire format
}

// The command name of a wire message: the first key of an OP_MSG body
// (opcode 2013, after 4 flag bytes and the section kind 0) or of an
// OP_QUERY document; "" when it cannot be read.
std::string_view CommandName(std::string_view message) {
  if (message.size() < 16) return {};
  const uint32_t opcode = LittleEndian32(message.data() + 12);
  size_t doc = 0;
  if (opcode == 2013) {
    doc = 16 + 4 + 1;
  } else if (opcode == 2004) {
    const size_t name_end = message.find('\0', 16 + 4);
    if (name_end == std::string_view::npos) return {};
    doc = name_end + 1 + 8;
  } else {
    return {};
  }
  const size_t key = doc + 4 + 1;  // the document's length, the first element's type
  if (key >= message.size()) return {};
  const size_t end = message.find('\0', key);
  if (end == std::string_view::npos) return {};
  return message.substr(key, end - key);
}

bool IsHandshake(std::string_view name) { return name == "hello" || name == "isMaster" || name == "ismaster"; }

}  // namespace

TcpProxy::TcpProxy(int target_port) : target_port_(target_port) {
  const Listener l = ListenOnLoopback();
  listen_fd_ = l.fd;
  port_ = l.port;
  acceptor_ = std::thread([this] { Accept(); });
}

TcpProxy::~TcpProxy() {
  closing_ = true;
  {
    std::lock_guard guard(lock_);
    changed_.notify_all();
    shutdown(listen_fd_, SHUT_RDWR);
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
  }
  acceptor_.join();
  for (auto& t : threads_) t.join();
  for (int fd : fds_) close(fd);
  close(listen_fd_);
}

void TcpProxy::Stop() {
  std::lock_guard guard(lock_);
  stopped_ = true;
}

void TcpProxy::Cut() {
  std::lock_guard guard(lock_);
  cut_ = true;
  // Shut down, not closed: the pumps still hold the descriptors.
  for (int fd : fds_) shutdown(fd, SHUT_RDWR);
}

void TcpProxy::Resume() {
  std::lock_guard guard(lock_);
  cut_ = false;
  stopped_ = false;
  budget_ = -1;
  changed_.notify_all();
}

void TcpProxy::StopAfterCommands(int n) {
  std::lock_guard guard(lock_);
  stopped_ = false;
  budget_ = n;
  changed_.notify_all();
}

bool TcpProxy::WaitForwarding() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return closing_ || !stopped_; });
  return !closing_;
}

void TcpProxy::Accept() {
  while (!closing_) {
    const int client = accept(listen_fd_, nullptr, nullptr);
    if (client < 0) {
      if (closing_) return;
      continue;
    }
    const int server = ConnectLoopback(target_port_);
    if (server < 0) {
      close(client);
      continue;
    }
    std::lock_guard guard(lock_);
    if (cut_) {
      close(client);
      close(server);
      continue;
    }
    fds_.push_back(client);
    fds_.push_back(server);
    auto link = std::make_shared<Link>();
    threads_.emplace_back([this, client, server, link] { Pump(client, server, *link, true); });
    threads_.emplace_back([this, client, server, link] { Pump(server, client, *link, false); });
  }
}

bool TcpProxy::CountCommands(std::string& pending, const char* data, size_t size) {
  pending.append(data, size);
  bool hold = false;
  while (pending.size() >= 4) {
    const uint32_t length = LittleEndian32(pending.data());
    if (length < 16 || pending.size() < length) break;
    const std::string_view name = CommandName(std::string_view(pending).substr(0, length));
    if (!IsHandshake(name)) {
      std::lock_guard guard(lock_);
      if (budget_ == 0) {
        stopped_ = true;
        hold = true;
      } else {
        if (budget_ > 0) --budget_;
        ++commands_;
      }
    }
    pending.erase(0, length);
  }
  return hold;
}

void TcpProxy::Pump(int from, int to, Link& link, bool from_client) {
  std::string pending;  // a client's bytes not yet split into whole messages
  char buf[64 * 1024];
  while (!closing_) {
    if (!WaitForwarding()) return;
    pollfd p{from, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    // Bytes that arrived while stopped stay in the socket until forwarding
    // resumes.
    {
      std::lock_guard guard(lock_);
      if (stopped_) continue;
    }
    const ssize_t n = recv(from, buf, sizeof buf, 0);
    if (n <= 0) {
      // A client that gave up on a held command closes its connection; the
      // server hears of that only once it has answered, as it would have
      // had the bytes been late on the wire and not held here.
      if (from_client) {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, kAnswerLimit, [&] { return closing_ || !link.awaiting_answer; });
      }
      shutdown(to, SHUT_WR);
      return;
    }
    {
      std::lock_guard guard(lock_);
      link.awaiting_answer = from_client;
      if (!from_client) changed_.notify_all();
    }
    // A chunk holding the first command past the budget is held back whole.
    if (from_client && CountCommands(pending, buf, static_cast<size_t>(n))) {
      ++holding_;
      const bool forwarding = WaitForwarding();
      --holding_;
      if (!forwarding) return;
    }
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = send(to, buf + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
      if (w <= 0) return;
      sent += w;
    }
  }
}

}  // namespace testsupport
