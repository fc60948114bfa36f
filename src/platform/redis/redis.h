// A small pooled Redis client. A connection is borrowed for one command and
// given back; arguments travel in the binary-safe argument-vector form, so
// no value is ever parsed as part of a command text. A connection that the
// server closed while it sat idle (a restart of the server) is replaced by a
// new one when it is next borrowed; one that breaks during a command fails
// that command (see Options::max_retries).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/redis/connection.h"

namespace platform::redis {

struct Options {
  std::string network = "tcp";  // "tcp" (host:port) or "unix" (socket path)
  std::string addr;             // empty: "localhost:6379"
  std::string username;         // with a password: AUTH username password
  std::string password;         // never written to a log or an error text
  int64_t db = 0;               // SELECT when not 0
  int pool_size = 0;            // most open connections; 0: ten per CPU
  bool tls = false;             // this build has no TLS: Connect refuses it
  int max_retries = 0;          // further tries of a command whose connection broke
  std::chrono::milliseconds dial_timeout{5000};
  std::chrono::milliseconds read_timeout{3000};  // also the write timeout
};

class Client {
 public:
  // Makes the pool and opens its first connection at once (AUTH and SELECT
  // included), so a wrong address or password is reported here.
  static std::expected<std::shared_ptr<Client>, Error> Connect(const Options& options);

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::expected<Reply, Error> Do(const std::vector<std::string>& argv);
  std::expected<Reply, Error> Do(std::initializer_list<std::string_view> argv);
  // For commands that wait on the server (XREADGROUP ... BLOCK): the reply may
  // take `wait` longer than the read timeout allows.
  std::expected<Reply, Error> DoBlocking(const std::vector<std::string>& argv, std::chrono::milliseconds wait);

  // host:port or the socket path; never the credentials.
  const std::string& Addr() const;
  const Options& options() const;

  // Connections open now (idle and borrowed).
  int OpenConnections() const;

 private:
  struct Pool;
  explicit Client(std::unique_ptr<Pool> pool);
  std::unique_ptr<Pool> pool_;
};

}  // namespace platform::redis
