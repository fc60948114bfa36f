// The connection handed to a handler that took it over (Context::Hijack),
// for a websocket upgrade:
//
//   c.Hijack([](platform::http::Upgrade& up) {
//     if (auto* plain = std::get_if<Upgrade::PlainStream>(&up.stream)) {
//       auto ws = std::make_shared<websocket::stream<Upgrade::PlainStream>>(std::move(*plain));
//       beast::get_lowest_layer(*ws).expires_never();   // the server's time limit is still set
//       ws->async_accept(up.request, ...);
//     } else { ... the same with Upgrade::TlsStream (include <boost/beast/websocket/ssl.hpp>) ... }
//   });
//
// The streams run on the connection's strand; the callback is called on it.
// `buffer` holds bytes the server read past the request (usually none); a
// websocket stream built on the stream must be given them first (for
// example by constructing it and calling async_accept(request) after
// copying them into the websocket's buffer, or by refusing when non-empty).
#pragma once

#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <variant>

namespace platform::http {

struct Upgrade {
  using PlainStream = boost::beast::tcp_stream;
  using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
  using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

  std::variant<PlainStream, TlsStream> stream;
  BeastRequest request;
  boost::beast::flat_buffer buffer;
};

}  // namespace platform::http
