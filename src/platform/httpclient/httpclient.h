// Outbound HTTP requests of the system (game-master commands, HTTP jobs,
// the object store's calls):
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
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/result/result.h"

namespace platform::httpclient {

struct Limits {
  std::chrono::milliseconds connect{std::chrono::seconds(10)};  // to have the connection
  std::chrono::milliseconds total{std::chrono::seconds(30)};    // for the whole exchange
};

// A request body read piece by piece while it is sent (a part of a file)
// instead of being held: `size` bytes in all; `read` fills at most `max`
// bytes of `buf` and says how many, or fails with a reason, which ends the
// exchange and is its failure.
struct BodySource {
  std::uint64_t size = 0;
  std::function<Result<std::size_t>(char* buf, std::size_t max)> read;
};

// A reply body beyond this is not kept: no peer of this system sends more.
inline constexpr std::size_t kMaxBody = 8u << 20;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<BodySource> upload;  // sent instead of `body` when set
  Limits limits;
  // False: the exchange ends once the reply's status and headers are in;
  // its body is neither read nor waited for.
  bool read_body = true;
  // The most of a reply body kept. Past it the exchange fails ("reply body
  // over <n> bytes"), or with `cut_body` the rest is read and dropped.
  std::size_t max_body = kMaxBody;
  bool cut_body = false;
  // An exchange in flight ends early (a failure) once this is requested.
  std::stop_token stop;
};

struct Reply {
  int status = 0;
  std::string body;  // empty unless read_body
  // The reply's header fields in their order, names as sent, values
  // without the surrounding blanks.
  std::vector<std::pair<std::string, std::string>> headers;
  // The value of the first field named `name` (in any case), if any.
  std::optional<std::string> Header(std::string_view name) const;
};

// The reply, whatever its status. A failure is one line: for a URL that does
// not parse `parse URL: <reason>` (nothing is sent), otherwise the method in
// title case, the URL in quotes without any user name or password, and the
// reason: `Post "http://127.0.0.1:9/gm": Failed to connect ...`.
Result<Reply> Send(const Request& request);

// The same exchange, its failure as the reason alone (`Failed to connect
// ...`, what an upload's reader returned), for a caller that words its
// failures its own way.
Result<Reply> Exchange(const Request& request);

}  // namespace platform::httpclient
