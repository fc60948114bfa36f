// The answer as it goes on the wire, and the sizes and limits that the
// roads of a connection share.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/context.h"
#include "platform/http/session/core.h"
#include "platform/json/time.h"

namespace platform::http::session {

inline std::string peer_address(const tcp::endpoint& ep) {
  auto a = ep.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return a.to_v6().to_v4().to_string();
  return a.to_string();
}

template <class Stream>
tcp::socket& raw_socket(Stream& s) {
  return beast::get_lowest_layer(s).socket();
}

constexpr bool is_bodyless_status(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Two library scans: find_first_of would look each character up in the
// set with a call of its own, and every header of every answer comes here.
inline bool has_line_break(std::string_view s) {
  return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

// A header arrives in small reads, so a connection waiting for one holds
// little; a body comes in large ones. Between requests a connection keeps
// at most kIdleBuffer of buffer.
inline constexpr std::size_t kHeaderRead = 4096;
inline constexpr std::size_t kBodyRead = 64 * 1024;
inline constexpr std::size_t kIdleBuffer = 16 * 1024;
// A file body goes to a plain connection in kernel copies of at most this
// size per turn of the I/O thread; to a TLS connection in pieces of this
// size, each read on a worker, so a 5 MB file takes a handful of hops.
inline constexpr std::size_t kFilePiece = 1024 * 1024;
// At most this much of a file goes to one plain connection in one turn of
// its I/O thread, however fast the client reads.
inline constexpr std::size_t kSendTurn = 4 * kFilePiece;
// A request whose body or answer was at least this large has the memory
// it freed given back to the system when it ends (see platform/memory).
inline constexpr std::size_t kLargeExchange = 256 * 1024;
// A file up to this size is read into the answer on the worker and goes
// out with its header in one send: cheaper than setting up the kernel's
// copy for it.
inline constexpr std::uint64_t kInlineFile = 16 * 1024;
// How long, and how much, a refused client may still send before the close.
inline constexpr std::chrono::milliseconds kLinger{1000};
inline constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;

inline std::string_view refusal_text(int status) {
  switch (status) {
    case 413:
      return "413 Request Entity Too Large";
    case 431:
      return "431 Request Header Fields Too Large";
    case 501:
      return "501 Not Implemented";
    default:
      return "400 Bad Request";
  }
}

// The answer as it goes on the wire. The server owns the framing headers
// (Content-Length, Connection, Transfer-Encoding); a header holding a line
// break is dropped, so no handler can split the answer. With `file_size`
// the body is not in the text but follows it: a file, or the answer's own
// string (see Wire).
inline std::string wire_text(unsigned version, int status, const Headers& headers, std::string_view body,
                             std::optional<std::uint64_t> file_size, bool head, bool close) {
  std::string out;
  out.reserve(160 + body.size() + headers.size() * 48);
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  out += bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(status)));
  out += "\r\n";
  bool has_date = false;
  for (const auto& [name, value] : headers) {
    if (name.empty() || has_line_break(name) || has_line_break(value)) continue;
    if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Connection") ||
        beast::iequals(name, "Transfer-Encoding"))
      continue;
    has_date = has_date || beast::iequals(name, "Date");
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (!has_date) {
    out += "Date: ";
    out += platform::record::http_date_now();
    out += "\r\n";
  }
  const bool bodyless = is_bodyless_status(status);
  if (!bodyless) {
    out += "Content-Length: ";
    out += std::to_string(file_size ? *file_size : body.size());
    out += "\r\n";
  }
  if (version == 10 && !close) out += "Connection: keep-alive\r\n";
  if (version != 10 && close) out += "Connection: close\r\n";
  out += "\r\n";
  if (!bodyless && !head && !file_size) out += body;
  return out;
}

// An answer on its way: the text up to the body, then the body, taken
// from the handler's answer rather than copied behind the text.
struct Wire {
  std::string head, body;
  std::size_t size() const { return head.size() + body.size(); }
};

}  // namespace platform::http::session
