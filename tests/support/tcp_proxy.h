// A loopback TCP proxy in front of a test server that can stop forwarding
// on command, to show what a client does when its server stops answering
// in the middle of a conversation (connections stay open, bytes stay
// unread: the client waits, as it would on a hung server).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TcpProxy {
 public:
  // Forwards 127.0.0.1:<port()> to 127.0.0.1:`target_port`.
  explicit TcpProxy(int target_port);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  int port() const { return port_; }
  // "host:port" of the proxy, for connection strings.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Stops forwarding in both directions, on open and on new connections.
  void Stop();
  // As a server that went down: closes every open connection and closes
  // each new one at once, until Resume.
  void Cut();
  // Forwards again.
  void Resume();
  // Forwards `n` more MongoDB command messages from clients (the servers'
  // own monitoring handshakes not counted), then stops before the next.
  void StopAfterCommands(int n);
  // Command messages forwarded so far (monitoring handshakes not counted).
  int commands() const { return commands_.load(); }
  // Whether a command past the budget is held back now: its sender waits.
  bool Holding() const { return holding_.load() > 0; }

 private:
  // What the two directions of one proxied connection share.
  struct Link {
    bool awaiting_answer = false;  // the client's last bytes went out after the server's last answer
  };
  static constexpr std::chrono::seconds kAnswerLimit{10};

  void Accept();
  void Pump(int from, int to, Link& link, bool from_client);
  // Blocks while stopped; false when the proxy closes.
  bool WaitForwarding();
  // Counts the commands in a client's bytes; true when this chunk must wait.
  bool CountCommands(std::string& pending, const char* data, size_t size);

  int target_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> closing_{false};
  std::atomic<int> commands_{0};
  std::atomic<int> holding_{0};
  std::mutex lock_;
  std::condition_variable changed_;
  bool stopped_ = false;
  bool cut_ = false;
  int budget_ = -1;  // commands still to forward; -1 without a budget
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace testsupport
