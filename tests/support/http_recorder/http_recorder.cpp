/*
 * Runs a loopback HTTP server that records the head of each request and answers with a status,
 * delay and optional redirect target chosen by the test. One thread accepts connections and hands
 * each to a thread running answer(), which stores the request, wakes waiting tests and then
 * replies. Requests, behaviour and the list of threads are shared under one mutex. The destructor
 * ends the accepting thread before it collects and joins the others.
 */
#include "http_recorder.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>

#include "loopback.h"

namespace testsupport {

// An absent header and one with an empty value both give an empty string; HeaderCount tells them
// apart.
std::string HttpRecorder::Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
  return {};
}

std::size_t HttpRecorder::Request::HeaderCount(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) ++n;
  return n;
}

HttpRecorder::HttpRecorder() : HttpRecorder(Behaviour{}) {}

HttpRecorder::HttpRecorder(Behaviour behaviour) : behaviour_(behaviour) {
  Listener l = ListenOnLoopback();
  listen_fd_ = l.fd;
  port_ = l.port;
  if (::pipe(wake_) != 0) throw std::runtime_error("pipe");
  acceptor_ = std::thread([this] { serve(); });
}

HttpRecorder::~HttpRecorder() {
  closing_ = true;
  changed_.notify_all();
  [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
  acceptor_.join();
  // The threads are moved out under the lock and joined without it, because answer() takes the
  // same mutex before it can end.
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mu_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string HttpRecorder::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpRecorder::SetBehaviour(Behaviour behaviour) {
  std::lock_guard lock(mu_);
  behaviour_ = behaviour;
}

std::vector<HttpRecorder::Request> HttpRecorder::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::size_t HttpRecorder::Count() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

bool HttpRecorder::WaitForCount(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

// Binds a free port and releases it at once, so connecting there is refused as long as nothing
// else takes the port.
int HttpRecorder::ClosedPort() {
  Listener l = ListenOnLoopback();
  ::close(l.fd);
  return l.port;
}

void HttpRecorder::serve() {
  pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  while (!closing_) {
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    connections_.emplace_back([this, fd] { answer(fd); });
  }
}

namespace {

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

}  // namespace

void HttpRecorder::answer(int fd) {
  // A client that neither sends a whole head nor closes cannot hold the
  // recorder's destruction for long.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string in;
  char buf[4096];
  // Reading stops at the blank line, at 64 KiB, or when recv() ends or times out. Without a blank
  // line the connection is closed and nothing is recorded.
  while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  const size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) {
    ::close(fd);
    return;
  }
  Request r;
  r.at = std::chrono::steady_clock::now();
  size_t pos = in.find("\r\n");
  const std::string first = in.substr(0, pos);
  const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  r.method = first.substr(0, sp1);
  r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  // `pos` rests on the line end before the next header, hence the steps of 2. The last header's
  // line end is where the blank line begins, so `next` equals `end` and the loop stops; a request
  // without headers starts there and skips it.
  while (pos < end) {
    const size_t next = in.find("\r\n", pos + 2);
    const std::string line = in.substr(pos + 2, next - pos - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) r.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    pos = next;
  }
  Behaviour b;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(std::move(r));
    // The behaviour is copied as the request is recorded, so a later SetBehaviour() affects only
    // requests recorded after it.
    b = behaviour_;
  }
  changed_.notify_all();
  {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, b.delay, [&] { return closing_.load(); });
  }
  const std::string body = "recorded";
  const std::string out = "HTTP/1.1 " + std::to_string(b.status) +
                          " Recorded\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
                          (b.location.empty() ? "" : "Location: " + b.location + "\r\n") + "\r\n" + body;
  [[maybe_unused]] ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // Closing a socket with unread bytes can reset the connection and lose the answer, so whatever
  // the client still sends, such as a body, is read and discarded until it closes or stays silent
  // for the receive timeout.
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
  ::close(fd);
}

}  // namespace testsupport
