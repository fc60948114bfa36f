// A stand-in of an HTTP peer on loopback, such as the game side's
// game-master and login endpoints: it records every request it receives
// (method, target, headers in arrival order, body) and answers it, at once
// or late, or refuses connections altogether.
//
//   testsupport::HttpRecorder gm;
//   gm.OnReceipt([&](const auto& r) { /* write what the game side would */ });
//   ... post to gm.Url("/gm") ...
//   ASSERT_TRUE(gm.WaitForRequests(1, 5s));
//   EXPECT_EQ(gm.Requests()[0].body, R"({"cmd":9,...})");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // the target without its query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::steady_clock::time_point received;

  // The first header of that name (without regard to case).
  std::optional<std::string> Header(std::string_view name) const;
};

class HttpRecorder {
 public:
  // Listens on a free port of 127.0.0.1 and answers 200 "ok".
  HttpRecorder();
  // Stops: waits end at once, connections are closed.
  ~HttpRecorder();
  HttpRecorder(const HttpRecorder&) = delete;
  HttpRecorder& operator=(const HttpRecorder&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path = "/") const;

  void SetAnswer(int status, std::string body);
  // Answers each request `delay` after it arrived (0: at once).
  void AnswerAfter(std::chrono::milliseconds delay);
  // Runs `hook` with each request as it arrives, before it is answered, on
  // the connection's own thread.
  void OnReceipt(std::function<void(const RecordedRequest&)> hook);
  // Stops listening for good: later connections are refused.
  void Refuse();
  // Records each request and then closes its connection without an answer:
  // the client sees an exchange that failed after its request was sent.
  void HangUp();

  std::vector<RecordedRequest> Requests() const;
  // True once `count` requests have arrived; false when `timeout` passed first.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void accept_loop();
  void serve(int fd);
  void stop_accepting();

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};  // a byte on it ends the accept loop
  int port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool hang_up_ = false;
  int status_ = 200;
  std::string answer_ = "ok";
  std::chrono::milliseconds delay_{0};
  std::function<void(const RecordedRequest&)> hook_;
  std::vector<RecordedRequest> requests_;
  std::set<int> open_fds_;
  std::vector<std::thread> connections_;
};

}  // namespace testsupport
