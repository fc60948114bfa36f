/*
 * Plays the server side of the nsqd TCP protocol on a loopback port, as far as the tests need it.
 * An acceptor thread starts one thread per connection, which reads command lines, records them and
 * replies in frames. A published message joins its topic's queue, and deliver_locked hands it to
 * subscribers that still have room. One mutex guards the state shared by the connections, and each
 * client has another for its socket writes; where both are held, the shared one is taken first.
 */
#include "fake_nsqd.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "loopback.h"

namespace fakensq {

namespace {
// recv may return less than was asked for, so this loops until n bytes are in. Both a closed
// connection and an error give false, and buf may then be partly filled.
bool read_exact(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Reads byte by byte so as not to swallow the start of a binary body that follows the newline. The
// newline itself is not stored.
bool read_line(int fd, std::string& line) {
  line.clear();
  char c;
  while (read_exact(fd, &c, 1)) {
    if (c == '\n') return true;
    line += c;
  }
  return false;
}

bool read_body(int fd, std::string& body) {
  unsigned char size[4];
  if (!read_exact(fd, size, 4)) return false;
  // The length has its high byte first: 00 00 01 02 gives 258. Widening to uint32_t before the
  // shift keeps a high first byte from overflowing a signed int.
  uint32_t n = (uint32_t{size[0]} << 24) | (uint32_t{size[1]} << 16) | (uint32_t{size[2]} << 8) | size[3];
  body.resize(n);
  return n == 0 || read_exact(fd, body.data(), n);
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
}  // namespace

// Lives on the stack of serve, while clients_ holds a pointer to it, so it must leave that list
// before serve returns.
struct FakeNsqd::Client {
  int fd = -1;
  std::string topic;
  int rdy = 0;
  int in_flight = 0;
  std::mutex write_mu;
};

FakeNsqd::FakeNsqd() {
  const auto listener = testsupport::ListenOnLoopback(16);
  listen_fd_ = listener.fd;
  port_ = listener.port;
  // Started last, because the new thread uses listen_fd_ at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Shutting the sockets down wakes threads blocked in recv and accept. The lock is released before
// the joins, since the connection threads need it to finish.
FakeNsqd::~FakeNsqd() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    for (auto* c : clients_) ::shutdown(c->fd, SHUT_RDWR);
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  ::close(listen_fd_);
  // Joined before the loop over servers_, as the acceptor is what adds to that vector.
  acceptor_.join();
  for (auto& t : servers_) t.join();
}

void FakeNsqd::RejectTopic(const std::string& topic) {
  std::lock_guard lock(mu_);
  rejected_.insert(topic);
}

std::vector<std::string> FakeNsqd::Commands() {
  std::lock_guard lock(mu_);
  return commands_;
}
std::vector<std::string> FakeNsqd::Identifies() {
  std::lock_guard lock(mu_);
  return identifies_;
}
std::vector<std::pair<std::string, std::string>> FakeNsqd::Published() {
  std::lock_guard lock(mu_);
  return published_;
}
bool FakeNsqd::MagicSeen() {
  std::lock_guard lock(mu_);
  return magic_seen_;
}

// Counts from the beginning, so commands that came before the call are included; false means the
// time ran out. A command is recorded before it is carried out, so a wait for "PUB " can return
// before the message is in Published().
bool FakeNsqd::WaitFor(const std::string& prefix, size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] {
    return static_cast<size_t>(std::count_if(commands_.begin(), commands_.end(),
                                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; })) >= count;
  });
}

// The size field covers the four type bytes and the data but not itself, so "OK" is sent with size
// 6. MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE.
bool FakeNsqd::send_frame(int fd, int32_t type, const std::string& data) {
  std::string out = be32(static_cast<uint32_t>(data.size() + 4)) + be32(static_cast<uint32_t>(type)) + data;
  return ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

void FakeNsqd::accept_loop() {
  for (;;) {
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    // Tested under the mutex with which the destructor sets the flag, so no new thread is started
    // once stopping has been seen.
    std::lock_guard lock(mu_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    servers_.emplace_back([this, fd] { serve(fd); });
  }
}

// Sends pending messages to subscribers with room in their RDY count.
void FakeNsqd::deliver_locked() {
  // The caller holds mu_. A client with no topic has not subscribed and gets nothing.
  for (auto* c : clients_) {
    auto& queue = pending_[c->topic];
    while (!c->topic.empty() && c->in_flight < c->rdy && !queue.empty()) {
      Msg m = queue.front();
      queue.erase(queue.begin());
      ++m.attempts;
      ++c->in_flight;
      // A message is eight timestamp bytes, two for the attempts with the high byte first, the
      // 16-character id, and the body. The count is raised before sending, so a first delivery
      // carries 1.
      std::string data(8, '\0');  // timestamp
      data += static_cast<char>(m.attempts >> 8);
      data += static_cast<char>(m.attempts & 0xFF);
      data += m.id;
      data += m.body;
      // Remember the attempts for a REQ of this id.
      pending_["#attempts:" + m.id] = {m};
      std::lock_guard w(c->write_mu);
      send_frame(c->fd, 2, data);
    }
  }
}

void FakeNsqd::serve(int fd) {
  Client client;
  client.fd = fd;
  {
    std::lock_guard lock(mu_);
    clients_.push_back(&client);
  }
  char magic[4];
  if (read_exact(fd, magic, 4) && std::string(magic, 4) == "  V2") {
    {
      std::lock_guard lock(mu_);
      magic_seen_ = true;
    }
    std::string line;
    while (read_line(fd, line)) {
      std::string body;
      // Taken anew for each command, so the thread waits for the next line without holding up
      // other connections.
      std::unique_lock lock(mu_);
      commands_.push_back(line);
      changed_.notify_all();
      auto reply = [&](int32_t type, const std::string& data) {
        std::lock_guard w(client.write_mu);
        send_frame(fd, type, data);
      };
      if (line == "IDENTIFY") {
        // Released while the body is read, since that can block for as long as the client takes to
        // send it.
        lock.unlock();
        if (!read_body(fd, body)) break;
        lock.lock();
        identifies_.push_back(body);
        reply(0, "OK");
      } else if (line.rfind("PUB ", 0) == 0) {
        lock.unlock();
        if (!read_body(fd, body)) break;
        lock.lock();
        std::string topic = line.substr(4);
        if (rejected_.contains(topic)) {
          reply(1, "E_PUB_FAILED PUB failed topic " + topic + " is refused");
          break;  // nsqd closes the connection after an error
        }
        published_.emplace_back(topic, body);
        // Sixteen digits padded with zeros and a terminator: 7 becomes 0000000000000007. REQ
        // relies on this fixed length to cut the id out of its line.
        char id[17];
        std::snprintf(id, sizeof id, "%016d", next_id_++);
        pending_[topic].push_back(Msg{id, body, 0});
        reply(0, "OK");
        deliver_locked();
      } else if (line.rfind("SUB ", 0) == 0) {
        auto space = line.find(' ', 4);
        // Takes the topic between the first and second space; the channel after it is ignored.
        client.topic = line.substr(4, space - 4);
        reply(0, "OK");
        // Sent straight away so that a client's handling of heartbeats is exercised; the NOP it
        // answers with is accepted below without a reply.
        reply(0, "_heartbeat_");
      } else if (line.rfind("RDY ", 0) == 0) {
        client.rdy = std::stoi(line.substr(4));
        deliver_locked();
      } else if (line.rfind("FIN ", 0) == 0) {
        --client.in_flight;
        deliver_locked();
      } else if (line.rfind("REQ ", 0) == 0) {
        auto id = line.substr(4, 16);
        --client.in_flight;
        auto it = pending_.find("#attempts:" + id);
        // Put back at the front with its attempts kept, so a message sent once goes out next with
        // 2.
        if (it != pending_.end()) pending_[client.topic].insert(pending_[client.topic].begin(), it->second.front());
        deliver_locked();
      } else if (line == "CLS") {
        reply(0, "CLOSE_WAIT");
        break;
      } else if (line != "NOP") {
        reply(1, "E_INVALID invalid command");
        break;
      }
    }
  }
  std::lock_guard lock(mu_);
  // Done under mu_ and before the close, so that neither a delivery from another thread nor the
  // destructor can reach a dead client or a closed descriptor.
  clients_.erase(std::find(clients_.begin(), clients_.end(), &client));
  ::close(fd);
}

}  // namespace fakensq
