// Outbound HTTP requests of the system (game-master commands, HTTP jobs):
// one exchange per call on a connection of its own, on the caller's thread,
// within time limits, over http or https only, with the certificate and the
// name of an https peer checked.
//
// The client sends the headers the caller gives and no content type or
// "Expect: 100-continue" of its own: a peer sees a body's type only when the
// caller names it.
//
//   auto reply = Send({.method = "POST", .url = url, .body = json,
//                      .limits = {.connect = 3s, .total = 5s}, .read_body = false});
//   if (!reply) puts(reply.error().c_str());  // Post "http://host/gm": ...
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace platform::httpclient {

struct Limits {
  std::chrono::milliseconds connect{std::chrono::seconds(10)};  // to have the connection
  std::chrono::milliseconds total{std::chrono::seconds(30)};    // for the whole exchange
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Limits limits;
  // False: the exchange ends once the reply's status and headers are in;
  // its body is neither read nor waited for.
  bool read_body = true;
};

struct Reply {
  int status = 0;
  std::string body;  // empty unless read_body
};

// The reply, whatever its status. A failure is one line: for a URL that does
// not parse `parse URL: <reason>` (nothing is sent), otherwise the method in
// title case, the URL in quotes without any user name or password, and the
// reason: `Post "http://127.0.0.1:9/gm": Failed to connect ...`.
std::expected<Reply, std::string> Send(const Request& request);

}  // namespace platform::httpclient
