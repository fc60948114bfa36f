// A small stand-in for nsqd, speaking the TCP protocol as far as the queue
// adapter uses it: "  V2", IDENTIFY, PUB, SUB, RDY, FIN, REQ, NOP and CLS.
// It records what clients sent, sends a heartbeat after each SUB, delivers
// published messages to subscribers within their RDY count, and delivers a
// requeued message again at once (keeping the delay the client asked for).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakensq {

class FakeNsqd {
 public:
  FakeNsqd();
  ~FakeNsqd();

  std::string Addr() const { return "127.0.0.1:" + std::to_string(port_); }

  // Topics whose PUB is answered with an error frame.
  void RejectTopic(const std::string& topic);

  // Every command line the clients sent, in order ("SUB t c", "FIN id", ...).
  std::vector<std::string> Commands();
  std::vector<std::string> Identifies();                         // IDENTIFY bodies
  std::vector<std::pair<std::string, std::string>> Published();  // topic, body
  bool MagicSeen();

  // Waits until a command starting with `prefix` has been seen `count` times.
  bool WaitFor(const std::string& prefix, size_t count, std::chrono::milliseconds limit);

 private:
  struct Msg {
    std::string id;
    std::string body;
    uint16_t attempts = 0;
  };
  struct Client;

  void accept_loop();
  void serve(int fd);
  void deliver_locked();
  static bool send_frame(int fd, int32_t type, const std::string& data);

  int listen_fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> servers_;
  bool stopping_ = false;

  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> commands_;
  std::vector<std::string> identifies_;
  std::vector<std::pair<std::string, std::string>> published_;
  bool magic_seen_ = false;
  std::set<std::string> rejected_;
  std::map<std::string, std::vector<Msg>> pending_;  // by topic
  std::vector<Client*> clients_;
  int next_id_ = 0;
};

}  // namespace fakensq
