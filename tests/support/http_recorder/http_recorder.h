// A loopback HTTP server for tests that records every request it is sent
// (method, target, headers, arrival time) and answers each with a status of
// the test's choice, after a delay of the test's choice.
//
//   testsupport::HttpRecorder rec({.status = 404});
//   ... GET rec.Url("/hook") ...
//   ASSERT_TRUE(rec.WaitForCount(1));
//   EXPECT_EQ(rec.Requests()[0].Header("Accept"), "*/*");
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class HttpRecorder {
 public:
  struct Behaviour {
    int status = 200;
    std::chrono::milliseconds delay{0};  // before the answer goes out
    std::string location;                // a "Location" header when not empty
  };
  struct Request {
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent
    std::chrono::steady_clock::time_point at;
    // The first header of that name (any case); empty when absent.
    std::string Header(std::string_view name) const;
    std::size_t HeaderCount(std::string_view name) const;
  };

  HttpRecorder();
  explicit HttpRecorder(Behaviour behaviour);
  ~HttpRecorder();
  HttpRecorder(const HttpRecorder&) = delete;
  HttpRecorder& operator=(const HttpRecorder&) = delete;

  int port() const { return port_; }
  std::string Url(std::string_view path) const;
  void SetBehaviour(Behaviour behaviour);

  std::vector<Request> Requests() const;
  std::size_t Count() const;
  // True once `n` requests have arrived, false when `limit` passes first.
  bool WaitForCount(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // A loopback port that nothing listens on (a moment ago).
  static int ClosedPort();

 private:
  void serve();
  void answer(int fd);

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> closing_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  Behaviour behaviour_;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace testsupport
