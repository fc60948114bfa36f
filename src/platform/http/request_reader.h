// Reading one HTTP/1.1 request out of the bytes a connection delivered,
// under the server's limits, with no I/O of its own: the server feeds it
// what it read from the socket (and the fuzz target what it made up).
//
// Nothing it is fed makes it throw. It ends either with a complete request
// or with a refusal: the status to answer before the connection closes
// (400 malformed, 413 body too large, 431 header too large, 501 a transfer
// coding it cannot undo), or 0 when there is nobody left to answer.
//
// Framing rules beyond the parser's own, because a request that two
// readers could frame differently smuggles a second request:
//  - a Transfer-Encoding must be exactly "chunked" (a last coding other
//    than chunked is 400, another coding before it 501), and HTTP/1.0
//    requests may not carry one at all;
//  - an HTTP/1.1 request needs exactly one Host field;
//  - trailer fields count against the header limit and are dropped, never
//    merged into the header the handlers see.
//
// Only server.cpp and the fuzz target include this header (it brings in
// Beast's parser).
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace platform::http {

class RequestReader {
 public:
  using Message = boost::beast::http::request<boost::beast::http::string_body>;

  struct Limits {
    std::size_t header_limit = 16 * 1024;            // request line, fields and trailers together
    std::uint64_t body_limit = 32ull * 1024 * 1024;  // decoded body
  };

  enum class Stage {
    kHeader,   // the header is still arriving
    kBody,     // the header is complete (see Message()); the body is arriving
    kDone,     // the request is complete
    kRefused,  // see Refusal()
  };

  explicit RequestReader(Limits limits);
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  // Consumes what it can of `input`, all the bytes not consumed so far
  // followed by those that arrived since; returns how many it consumed.
  // It stops once the header is complete (the stage becomes kBody, or
  // kDone for a request without a body), so the caller can look at the
  // header before any of the body is taken, and once the request is done:
  // the bytes left belong to the next request.
  std::size_t Feed(std::string_view input);
  // The peer will send nothing more.
  void FeedEnd();

  Stage stage() const { return stage_; }
  // The status to answer when refused; 0: close without an answer.
  int Refusal() const { return refusal_; }
  // True once any byte of this request arrived.
  bool Started() const;

  // The request line and header fields once the header is complete; the
  // body too once done.
  Message& Request();
  // The declared body length (nullopt when chunked or absent).
  std::optional<std::uint64_t> ContentLength() const;
  bool Chunked() const;
  // How far the body has come (bytes of decoded body stored so far).
  std::uint64_t BodyBytes() const;

 private:
  class Parser;
  void refuse(int status);

  Limits limits_;
  std::unique_ptr<Parser> parser_;
  Stage stage_ = Stage::kHeader;
  int refusal_ = 0;
};

}  // namespace platform::http
