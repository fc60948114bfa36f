/*
 * Checks an upgrade request's method and headers in a fixed order and reports the first rule it
 * breaks. Each refusal takes its text from the websocket library's own error code, and an empty
 * result means that no check failed.
 */
#include "platform/websocket/handshake.h"

#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/websocket/error.hpp>

namespace platform::websocket {

namespace {

namespace bws = boost::beast::websocket;

// The longest key the accept takes (a 16-byte nonce in base64).
constexpr std::size_t kMaxKey = 24;

Refusal refused(bws::error e, int status = 400) { return {status, make_error_code(e).message()}; }

bool names_token(std::string_view value, std::string_view token) {
  // Matches one whole item of a comma-separated list, ignoring case, so "keep-alive, Upgrade"
  // contains "upgrade".
  return boost::beast::http::token_list{value}.exists(token);
}

}  // namespace

std::optional<Refusal> HandshakeRefusal(const platform::http::Context& c) {
  if (c.Method() != "GET") return refused(bws::error::bad_method);
  if (!c.FindHeader("Host")) return refused(bws::error::no_host);
  const auto connection = c.FindHeader("Connection");
  if (!connection) return refused(bws::error::no_connection);
  if (!names_token(*connection, "upgrade")) return refused(bws::error::no_connection_upgrade);
  const auto upgrade = c.FindHeader("Upgrade");
  if (!upgrade) return refused(bws::error::no_upgrade);
  if (!names_token(*upgrade, "websocket")) return refused(bws::error::no_upgrade_websocket);
  const auto key = c.FindHeader("Sec-WebSocket-Key");
  if (!key) return refused(bws::error::no_sec_key);
  // Only the length is judged here; the key's content is not decoded.
  if (key->size() > kMaxKey) return refused(bws::error::bad_sec_key);
  const auto version = c.FindHeader("Sec-WebSocket-Version");
  if (!version) return refused(bws::error::no_sec_version);
  // The one refusal that is not a 400: status 426 tells the client to use another protocol
  // version.
  if (*version != "13") return refused(bws::error::bad_sec_version, 426);
  return std::nullopt;
}

}  // namespace platform::websocket
