// One Redis connection over hiredis: dialled once, then one command at a
// time. Arguments travel in the binary-safe argument-vector form, so no
// value is ever parsed as part of a command text; replies are read within
// the client library's own limits.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "platform/result/result.h"

struct redisContext;

namespace platform::redis {

struct Reply {
  enum class Kind { kNil, kString, kStatus, kInteger, kArray, kError };
  Kind kind = Kind::kNil;
  std::string text;  // string, status and error replies
  long long integer = 0;
  std::vector<Reply> elements;

  bool is_nil() const { return kind == Kind::kNil; }
};

struct Error {
  std::string message;
  // The server answered with an error reply ("WRONGTYPE ...", "BUSYGROUP ...");
  // otherwise the connection failed or timed out.
  bool from_server = false;
};

struct HostPort {
  std::string host;
  int port = 0;
};

// "host:port", "[v6]:port"; an empty host is "localhost".
platform::Result<HostPort> SplitAddr(const std::string& addr);

class Connection {
 public:
  // A failure is the library's own text ("Connection refused", "i/o timeout").
  static platform::Result<Connection> DialTcp(const HostPort& target, std::chrono::milliseconds dial_timeout,
                                              std::chrono::milliseconds io_timeout);
  static platform::Result<Connection> DialUnix(const std::string& path, std::chrono::milliseconds dial_timeout,
                                               std::chrono::milliseconds io_timeout);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // An error reply of the server is an error with `from_server` set and
  // leaves the connection usable; any other failure breaks it.
  std::expected<Reply, Error> Do(const std::vector<std::string>& argv);

  // The next reply the server pushes without a command (a subscription's
  // messages); a failure breaks the connection.
  std::expected<Reply, Error> Receive();

  // False once a command failed in a way that leaves the connection out of
  // step with the server (closed, timed out, unreadable reply).
  bool healthy() const { return healthy_; }

  // False when the server closed the connection while it sat idle (a
  // restart, its idle timeout, CLIENT KILL) or sent what nobody asked for;
  // looks without waiting. A pool asks before it lends a connection out.
  bool StillOpen() const;

  // Read and write time limit from now on.
  void SetTimeout(std::chrono::milliseconds timeout);

 private:
  explicit Connection(redisContext* context) : context_(context) {}
  redisContext* context_ = nullptr;
  bool healthy_ = true;
};

}  // namespace platform::redis
