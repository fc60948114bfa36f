// A Redis stand-in on loopback that records every command of every
// connection and answers as the test tells it, for replies and behaviours a
// real server does not give (a list for GET, a slow reply, a dropped
// connection).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace redisfake {

using Command = std::vector<std::string>;

class FakeRedis {
 public:
  // The raw reply to a command ("+OK\r\n"); an empty text closes the
  // connection without a reply.
  using Handler = std::function<std::string(const Command&)>;
  // By default: PONG to PING, OK to AUTH, SELECT and SET, nil to GET, :1 to DEL.
  explicit FakeRedis(Handler handler = {});
  ~FakeRedis();
  FakeRedis(const FakeRedis&) = delete;
  FakeRedis& operator=(const FakeRedis&) = delete;

  std::string Addr() const;
  // Commands by connection, in the order the connections were accepted.
  std::vector<std::vector<Command>> Connections() const;

  static std::string DefaultReply(const Command& c);

 private:
  void Accept();
  void Serve(int fd, size_t index);

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::vector<std::vector<Command>> connections_;
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace redisfake
