// Which connects the websocket upgrade refuses, judged before the take-over.
#include "platform/websocket/handshake.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::http::Context;
using platform::http::Headers;
using platform::http::Request;

// Wraps the method and headers in a request to one fixed target, so a verdict can differ between
// cases only through those two. An empty optional means the handshake is not refused.
std::optional<platform::websocket::Refusal> judge(std::string method, Headers headers) {
  Request r;
  r.method = std::move(method);
  r.target = "/ws/1/chat";
  r.headers = std::move(headers);
  Context c(std::move(r));
  return platform::websocket::HandshakeRefusal(c);
}

// A browser's handshake, less the field named `without` and with `change`
// in place of the field of its name.
Headers handshake(std::string_view without = {}, std::pair<std::string, std::string> change = {}) {
  Headers h = {{"Host", "localhost"},
               {"Connection", "keep-alive, Upgrade"},
               {"Upgrade", "websocket"},
               {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
               {"Sec-WebSocket-Version", "13"}};
  // With the default argument no field name matches, so the full handshake stays. The same holds
  // for the replacement below, which changes the value of a field already present and adds none.
  std::erase_if(h, [&](const auto& f) { return f.first == without; });
  for (auto& f : h)
    if (f.first == change.first) f.second = change.second;
  return h;
}

TEST(HandshakeRefusal, RefusesAsTheUpgradeWould) {
  struct Case {
    const char* what;
    std::string method;
    Headers headers;
    int status;  // 0: the upgrade may go ahead
  };
  // Each refused row breaks the handshake in one respect where it can, so its status points at one
  // check. The sample key has 24 characters, the base64 length of 16 bytes, and the over-long one
  // has 25. A version other than 13 gives 426, while a missing version gives 400 like the other
  // faults.
  const std::vector<Case> cases{
      {"a browser's handshake", "GET", handshake(), 0},
      {"tokens in any case", "GET", handshake({}, {"Upgrade", "WebSocket"}), 0},
      {"upgrade among other tokens", "GET", handshake({}, {"Connection", "Upgrade,keep-alive"}), 0},
      {"no headers at all", "GET", {{"Host", "localhost"}}, 400},
      {"not a GET", "POST", handshake(), 400},
      {"no host", "GET", handshake("Host"), 400},
      {"no connection", "GET", handshake("Connection"), 400},
      {"connection without upgrade", "GET", handshake({}, {"Connection", "keep-alive"}), 400},
      {"no upgrade", "GET", handshake("Upgrade"), 400},
      {"upgrade to another protocol", "GET", handshake({}, {"Upgrade", "h2c"}), 400},
      {"no key", "GET", handshake("Sec-WebSocket-Key"), 400},
      {"an over-long key", "GET", handshake({}, {"Sec-WebSocket-Key", std::string(25, 'k')}), 400},
      {"no version", "GET", handshake("Sec-WebSocket-Version"), 400},
      {"another version", "GET", handshake({}, {"Sec-WebSocket-Version", "8"}), 426},
  };
  for (const Case& c : cases) {
    auto refusal = judge(c.method, c.headers);
    // No refusal is mapped to 0 so that both outcomes compare as one number.
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.what;
    if (refusal) {
      EXPECT_FALSE(refusal->text.empty()) << c.what;
    }
  }
}

}  // namespace
