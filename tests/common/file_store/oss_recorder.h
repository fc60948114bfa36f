// A loopback stand-in for the object store's multipart calls: it answers
// initiate, part, complete and abort as the store does, records every
// request, checks each request's signature with the secret it was given,
// and counts how many parts are in flight at once.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace osstest {

struct RecordedRequest {
  std::string method;
  std::string path;                            // as sent, escaped
  std::string query;                           // after "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool signature_ok = false;
};

class OssRecorder {
 public:
  explicit OssRecorder(std::string secret);
  ~OssRecorder();
  OssRecorder(const OssRecorder&) = delete;
  OssRecorder& operator=(const OssRecorder&) = delete;

  std::string Endpoint() const;
  // Parts with this number are answered 500 InternalError.
  void FailPart(int number);
  std::vector<RecordedRequest> Requests() const;
  int MostPartsAtOnce() const { return most_at_once_; }

 private:
  void Accept();
  void Serve(int fd);
  std::string Answer(RecordedRequest& r);

  std::string secret_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> at_once_{0};
  std::atomic<int> most_at_once_{0};
  mutable std::mutex mu_;
  std::set<int> failing_parts_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// The signature the store expects: base64 of HMAC-SHA1 with the secret.
std::string Signature(const std::string& secret, const std::string& string_to_sign);

}  // namespace osstest
