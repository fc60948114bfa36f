/*
 * Runs a small HTTP server on threads of its own and keeps what its clients send. One thread
 * accepts connections and starts another for each, which reads a single request, runs the hook,
 * records the request, waits out the delay and then answers or hangs up. The settings, the records
 * and the set of open sockets are shared under one mutex, and one condition variable announces
 * both new requests and the stop. Shutdown ends the accepting thread first, then wakes and joins
 * the connection threads.
 */
#include "http_recorder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "loopback.h"

namespace testsupport {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// Reads more bytes into `buf`; false when the peer closed or the socket was shut.
bool read_more(int fd, std::string& buf) {
  char chunk[4096];
  const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buf.append(chunk, static_cast<size_t>(n));
  return true;
}

// Reads until `buf` holds `n` bytes from `from` on.
bool read_until_size(int fd, std::string& buf, size_t from, size_t n) {
  // The read that found the end of the head may have brought part or all of the body along, so
  // bytes already in `buf` count first.
  while (buf.size() < from + n)
    if (!read_more(fd, buf)) return false;
  return true;
}

// One request from the connection: request line, headers and a body by
// Content-Length or chunked. nullopt when the connection ends first.
std::optional<RecordedRequest> read_request(int fd) {
  std::string buf;
  size_t head_end;
  while ((head_end = buf.find("\r\n\r\n")) == std::string::npos)
    if (!read_more(fd, buf)) return std::nullopt;
  RecordedRequest r;
  r.received = std::chrono::steady_clock::now();
  std::string_view head(buf.data(), head_end);
  const size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  // The target lies between the first and the last space: "POST /gm?x=1 HTTP/1.1" gives the target
  // "/gm?x=1" and the path "/gm". With fewer than two spaces the request is dropped.
  const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 <= sp1) return std::nullopt;
  r.method = std::string(line.substr(0, sp1));
  r.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  r.path = r.target.substr(0, r.target.find('?'));
  size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    if (next == std::string_view::npos) next = head.size();
    std::string_view field = head.substr(pos, next - pos);
    if (const size_t colon = field.find(':'); colon != std::string_view::npos)
      r.headers.emplace_back(std::string(field.substr(0, colon)), trimmed(field.substr(colon + 1)));
    pos = next + 2;
  }
  const size_t body_start = head_end + 4;
  if (auto te = r.Header("Transfer-Encoding"); te && iequals(*te, "chunked")) {
    size_t at = body_start;
    for (;;) {
      size_t eol;
      while ((eol = buf.find("\r\n", at)) == std::string::npos)
        if (!read_more(fd, buf)) return std::nullopt;
      const size_t size = std::strtoul(buf.substr(at, eol - at).c_str(), nullptr, 16);
      // Waits for the chunk and the line end behind it. For "5\r\nhello\r\n0\r\n\r\n" the first
      // round appends "hello", and the second reads size 0, takes the closing line end and leaves
      // the loop.
      if (!read_until_size(fd, buf, eol + 2, size + 2)) return std::nullopt;
      r.body.append(buf, eol + 2, size);
      at = eol + 2 + size + 2;
      if (size == 0) break;
    }
  } else if (auto length = r.Header("Content-Length")) {
    const size_t n = std::strtoul(length->c_str(), nullptr, 10);
    if (!read_until_size(fd, buf, body_start, n)) return std::nullopt;
    r.body = buf.substr(body_start, n);
  }
  return r;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return; otherwise SIGPIPE would end the test process.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

HttpRecorder::HttpRecorder() {
  Listener l = ListenOnLoopback();
  listen_fd_ = l.fd;
  port_ = l.port;
  if (pipe(wake_) != 0) throw std::runtime_error("pipe");
  // The thread starts last because it uses the listening socket and the pipe at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpRecorder::~HttpRecorder() {
  // With the accepting thread joined, connections_ can no longer grow, so the loop below may walk
  // it without the lock.
  stop_accepting();
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Shutting the sockets down wakes threads blocked in recv(). The lock is released before the
    // joins, as serve() needs it to finish.
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  for (auto& t : connections_) t.join();
  close(wake_[0]);
  close(wake_[1]);
}

std::string HttpRecorder::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpRecorder::SetAnswer(int status, std::string body) {
  std::lock_guard lock(mu_);
  status_ = status;
  answer_ = std::move(body);
}

void HttpRecorder::HangUp() {
  std::lock_guard lock(mu_);
  hang_up_ = true;
}

void HttpRecorder::AnswerAfter(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  delay_ = delay;
}

void HttpRecorder::OnReceipt(std::function<void(const RecordedRequest&)> hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

void HttpRecorder::Refuse() { stop_accepting(); }

std::vector<RecordedRequest> HttpRecorder::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

bool HttpRecorder::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Does nothing on a second call, so the destructor can follow Refuse(). The join comes before the
// close, so the loop never polls a closed descriptor.
void HttpRecorder::stop_accepting() {
  if (!acceptor_.joinable()) return;
  const char byte = 1;
  (void)!write(wake_[1], &byte, 1);
  acceptor_.join();
  close(listen_fd_);
  listen_fd_ = -1;
}

void HttpRecorder::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // The pipe is checked before the socket, so a stop wins over a connection that is waiting at
    // the same moment.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    open_fds_.insert(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpRecorder::serve(int fd) {
  if (auto request = read_request(fd)) {
    std::function<void(const RecordedRequest&)> hook;
    {
      std::lock_guard lock(mu_);
      // The hook is copied and run without the lock, so it may itself call Requests() or
      // SetAnswer().
      hook = hook_;
    }
    // The hook's work is done by the time the request shows as received.
    if (hook) hook(*request);
    std::unique_lock lock(mu_);
    requests_.push_back(*request);
    changed_.notify_all();
    // The delay counts from the arrival of the head, so time spent in the hook is part of it. The
    // status and body are read after the wait, so a SetAnswer() made meanwhile still applies.
    const auto due = request->received + delay_;
    if (!hang_up_ && !changed_.wait_until(lock, due, [&] { return stopping_; })) {
      const std::string answer =
          "HTTP/1.1 " + std::to_string(status_) +
          " Recorded\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(answer_.size()) +
          "\r\nConnection: close\r\n\r\n" + answer_;
      lock.unlock();
      send_all(fd, answer);
      lock.lock();
    }
    // The descriptor leaves the set before it is closed; otherwise the destructor could shut down
    // a number already reused for another socket.
    open_fds_.erase(fd);
  } else {
    std::lock_guard lock(mu_);
    open_fds_.erase(fd);
  }
  close(fd);
}

}  // namespace testsupport
