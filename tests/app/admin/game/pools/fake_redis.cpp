/*
 * A small in-process Redis server on a loopback port that records the commands it receives. One
 * thread accepts connections, and each connection gets its own thread, which cuts commands out of
 * the byte stream, records them and writes back the handler's reply. The mutex guards the
 * descriptors and the recorded commands, which these threads share with callers of Connections().
 * Destruction ends the accepting thread first, then the connection threads.
 */
#include "fake_redis.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <optional>

#include "loopback.h"

namespace redisfake {

namespace {

// One command of the argument-vector form from the front of `buf`, if
// whole; the bytes it took are removed.
std::optional<Command> take_command(std::string& buf) {
  // For "*1\r\n$4\r\nPING\r\n" the position moves to 4, 8 and 14, and 14 bytes are erased. If the
  // text ends early, buf stays untouched and is parsed again from the start after the next read.
  size_t at = 0;
  auto line = [&](long long& n, char kind) -> bool {
    if (at >= buf.size() || buf[at] != kind) return false;
    const size_t end = buf.find("\r\n", at);
    if (end == std::string::npos) return false;
    std::from_chars(buf.data() + at + 1, buf.data() + end, n);
    at = end + 2;
    return true;
  };
  long long count = 0;
  if (!line(count, '*')) return std::nullopt;
  Command c;
  for (long long i = 0; i < count; ++i) {
    long long len = 0;
    if (!line(len, '$') || at + static_cast<size_t>(len) + 2 > buf.size()) return std::nullopt;
    c.push_back(buf.substr(at, static_cast<size_t>(len)));
    at += static_cast<size_t>(len) + 2;
  }
  buf.erase(0, at);
  return c;
}

}  // namespace

std::string FakeRedis::DefaultReply(const Command& c) {
  if (c.empty()) return "-ERR empty command\r\n";
  if (c[0] == "PING") return "+PONG\r\n";
  if (c[0] == "GET") return "$-1\r\n";
  if (c[0] == "DEL") return ":1\r\n";
  return "+OK\r\n";
}

FakeRedis::FakeRedis(Handler handler) : handler_(handler ? std::move(handler) : DefaultReply) {
  const auto listener = testsupport::ListenOnLoopback();
  listen_fd_ = listener.fd;
  port_ = listener.port;
  acceptor_ = std::thread([this] { Accept(); });
}

FakeRedis::~FakeRedis() {
  stopping_ = true;
  shutdown(listen_fd_, SHUT_RDWR);
  // Once this thread has ended, no connection can be added, so the loops below see all of them.
  acceptor_.join();
  close(listen_fd_);
  {
    std::lock_guard lock(mu_);
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : threads_) t.join();
  // Descriptors are closed only after the joins, so no number can be reused while a thread still
  // reads from it.
  for (int fd : fds_) close(fd);
}

std::string FakeRedis::Addr() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::vector<Command>> FakeRedis::Connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

void FakeRedis::Accept() {
  while (!stopping_) {
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    std::lock_guard lock(mu_);
    fds_.push_back(fd);
    connections_.emplace_back();
    threads_.emplace_back([this, fd, index = connections_.size() - 1] { Serve(fd, index); });
  }
}

void FakeRedis::Serve(int fd, size_t index) {
  std::string buf;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return;
    buf.append(chunk, static_cast<size_t>(n));
    while (auto c = take_command(buf)) {
      {
        std::lock_guard lock(mu_);
        // Indexed anew under the lock, because Accept may move the outer vector's elements when it
        // grows. Recording comes before the reply, so a client that has its answer will find the
        // command in Connections().
        connections_[index].push_back(*c);
      }
      const std::string reply = handler_(*c);
      // An empty reply from the handler means hanging up: the command stays recorded and the
      // client sees the connection end.
      if (reply.empty()) {
        shutdown(fd, SHUT_RDWR);
        return;
      }
      if (write(fd, reply.data(), reply.size()) < 0) return;
    }
  }
}

}  // namespace redisfake
