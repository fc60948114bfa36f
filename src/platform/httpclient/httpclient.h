// Outbound HTTP requests over libcurl, held to http and https (redirects
// included) and to time limits of their own.
#pragma once

#include <chrono>
#include <expected>
#include <stop_token>
#include <string>
#include <vector>

namespace platform::httpclient {

struct Options {
  // Request header lines, "Name: value"; they replace the library's own
  // header of the same name.
  std::vector<std::string> headers;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(60)};
  long max_redirects = 10;
  // A request in flight ends early when this is requested.
  std::stop_token stop;
};

struct Answer {
  long status = 0;  // the HTTP status of the last response
};

// GET `url`, discarding the body as it arrives. Any HTTP status is an
// answer; the error is a text for a request that could not be built, sent
// or answered in time.
std::expected<Answer, std::string> Get(const std::string& url, const Options& options = {});

}  // namespace platform::httpclient
