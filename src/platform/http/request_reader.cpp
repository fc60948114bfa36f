#include "platform/http/request_reader.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <limits>

namespace platform::http {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

// The codings of a Transfer-Encoding list, all its fields together, in order.
std::vector<std::string_view> transfer_codings(const RequestReader::Message& m) {
  std::vector<std::string_view> out;
  auto [first, last] = m.equal_range(bhttp::field::transfer_encoding);
  for (auto it = first; it != last; ++it) {
    std::string_view list = it->value();
    while (!list.empty()) {
      const auto comma = list.find(',');
      std::string_view item = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      if (!item.empty()) out.push_back(item);
    }
    if (it->value().empty()) out.push_back({});
  }
  return out;
}

// A line feed not after a carriage return. In chunked framing (size lines,
// the line end after each chunk, trailers) the parser only looks for CRLF
// and would wait for one for ever; the framing starts at a line's start.
bool has_bare_lf(std::string_view framing) {
  for (std::size_t i = framing.find('\n'); i != std::string_view::npos; i = framing.find('\n', i + 1))
    if (i == 0 || framing[i - 1] != '\r') return true;
  return false;
}

// 0 when the framing fields leave no doubt where the request ends.
int framing_refusal(const RequestReader::Message& m) {
  if (m.count(bhttp::field::host) > 1 || (m.version() >= 11 && m.count(bhttp::field::host) == 0)) return 400;
  if (m.count(bhttp::field::transfer_encoding) == 0) return 0;
  if (m.version() < 11) return 400;
  const auto codings = transfer_codings(m);
  if (codings.empty() || !beast::iequals(codings.back(), "chunked")) return 400;
  for (std::size_t i = 0; i + 1 < codings.size(); ++i)
    if (beast::iequals(codings[i], "chunked")) return 400;  // chunked twice
  return codings.size() == 1 ? 0 : 501;                     // a coding this server does not undo
}

}  // namespace

class RequestReader::Parser : public bhttp::basic_parser<true> {
 public:
  explicit Parser(Limits limits) : limits_(limits) {
    header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(limits.header_limit, std::numeric_limits<std::uint32_t>::max())));
    // A declared length is checked by the reader once the header is in
    // (so the header is there to answer from); chunks are checked against
    // the limit as their sizes arrive (set then).
    body_limit(boost::none);
  }

  Message message;
  std::size_t header_bytes = 0;
  std::uint64_t body_bytes = 0;
  // Whether the last step of the parser took chunk data rather than framing
  // (a step takes one or the other).
  bool took_chunk_data = false;

 private:
  using error_code = beast::error_code;
  using string_view = beast::string_view;

  void on_request_impl(bhttp::verb method, string_view method_text, string_view target, int version,
                       error_code& ec) override {
    try {
      message.target(target);
      if (method != bhttp::verb::unknown)
        message.method(method);
      else
        message.method_string(method_text);
      message.version(version);
    } catch (const std::exception&) {
      ec = bhttp::error::header_limit;
    }
  }

  void on_response_impl(int, string_view, int, error_code& ec) override { ec = bhttp::error::bad_version; }

  void on_field_impl(bhttp::field name, string_view name_text, string_view value, error_code& ec) override {
    if (is_header_done()) {
      // A trailer: its bytes count, its field is dropped.
      trailer_bytes_ += name_text.size() + value.size() + 4;
      if (header_bytes + trailer_bytes_ > limits_.header_limit) ec = bhttp::error::header_limit;
      return;
    }
    try {
      message.insert(name, name_text, value);
    } catch (const std::exception&) {
      ec = bhttp::error::header_limit;  // a field longer than a field can be
    }
  }

  void on_header_impl(error_code&) override {}

  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override {
    if (!length) return;
    if (*length > limits_.body_limit) {
      ec = bhttp::error::body_limit;
      return;
    }
    // One allocation for the whole declared body; pages are only touched
    // as the bytes arrive.
    message.body().reserve(static_cast<std::size_t>(*length));
  }

  std::size_t on_body_impl(string_view piece, error_code& ec) override { return take(piece, ec); }

  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}

  std::size_t on_chunk_body_impl(std::uint64_t, string_view piece, error_code& ec) override {
    took_chunk_data = true;
    return take(piece, ec);
  }

  void on_finish_impl(error_code&) override {}

  std::size_t take(string_view piece, error_code& ec) {
    if (body_bytes + piece.size() > limits_.body_limit) {
      ec = bhttp::error::body_limit;
      return 0;
    }
    message.body().append(piece.data(), piece.size());
    body_bytes += piece.size();
    return piece.size();
  }

  Limits limits_;
  std::size_t trailer_bytes_ = 0;
};

RequestReader::RequestReader(Limits limits) : limits_(limits), parser_(std::make_unique<Parser>(limits)) {}

RequestReader::~RequestReader() = default;

bool RequestReader::Started() const { return parser_->got_some(); }

RequestReader::Message& RequestReader::Request() { return parser_->message; }

std::optional<std::uint64_t> RequestReader::ContentLength() const {
  if (!parser_->is_header_done()) return std::nullopt;
  auto length = parser_->content_length();
  return length ? std::optional<std::uint64_t>(*length) : std::nullopt;
}

bool RequestReader::Chunked() const { return parser_->is_header_done() && parser_->chunked(); }

std::uint64_t RequestReader::BodyBytes() const { return parser_->body_bytes; }

void RequestReader::refuse(int status) {
  stage_ = Stage::kRefused;
  refusal_ = status;
}

std::size_t RequestReader::Feed(std::string_view input) {
  if (stage_ == Stage::kDone || stage_ == Stage::kRefused) return 0;
  std::size_t used = 0;
  try {
    for (;;) {
      beast::error_code ec;
      parser_->took_chunk_data = false;
      const std::size_t n = parser_->put(boost::asio::const_buffer(input.data() + used, input.size() - used), ec);
      const bool chunk_framing = stage_ == Stage::kBody && parser_->chunked() && !parser_->took_chunk_data;
      // Framing the parser took, or the rest it holds back for want of a CRLF.
      const std::string_view framing = ec == bhttp::error::need_more ? input.substr(used) : input.substr(used, n);
      if (chunk_framing && has_bare_lf(framing)) {
        refuse(400);
        break;
      }
      used += n;
      if (stage_ == Stage::kHeader) parser_->header_bytes += n;
      const std::size_t waiting = input.size() - used;
      if (ec == bhttp::error::need_more) {
        // What the parser holds back is the rest of a header, a chunk's
        // size line or the trailers: none may grow past a header's size.
        const std::size_t held = stage_ == Stage::kHeader ? parser_->header_bytes + waiting : waiting;
        if (held > limits_.header_limit) refuse(431);
        break;
      }
      if (ec == bhttp::error::header_limit) {
        refuse(431);
        break;
      }
      if (ec == bhttp::error::body_limit) {
        refuse(413);
        break;
      }
      if (ec) {
        refuse(400);
        break;
      }
      if (stage_ == Stage::kHeader && parser_->is_header_done()) {
        if (parser_->header_bytes > limits_.header_limit) {
          refuse(431);
          break;
        }
        if (int status = framing_refusal(parser_->message)) {
          refuse(status);
          break;
        }
        if (auto length = parser_->content_length(); length && *length > limits_.body_limit) {
          refuse(413);
          break;
        }
        if (parser_->chunked()) parser_->body_limit(limits_.body_limit);
        stage_ = parser_->is_done() ? Stage::kDone : Stage::kBody;
        break;
      }
      if (parser_->is_done()) {
        stage_ = Stage::kDone;
        break;
      }
      if (n == 0 && waiting == 0) break;
    }
  } catch (const std::exception&) {
    refuse(400);
  }
  return used;
}

void RequestReader::FeedEnd() {
  if (stage_ == Stage::kDone || stage_ == Stage::kRefused) return;
  if (!parser_->got_some()) return refuse(0);
  beast::error_code ec;
  try {
    parser_->put_eof(ec);
  } catch (const std::exception&) {
    ec = bhttp::error::partial_message;
  }
  if (ec || !parser_->is_done()) return refuse(400);
  stage_ = Stage::kDone;
}

}  // namespace platform::http
