// The answers of the console API.
//
// Envelope (HTTP status 200): {"requestId","code","msg","status","data"};
// the first four are left out when empty (code when 0), "status" is "error"
// on failure, "data" is always present (null when there is none). Paged
// data is {"count","pageIndex","pageSize","list"}.
//
// The request id is the request header "X-Request-Id" (the chain's
// request-id step writes it there); when a request has none, a new UUID is
// taken and written into the request header, so every later answer of the
// same request carries the same id.
//
// Each envelope answer stores the envelope under "result" (but a page
// written as it comes, see PageWriter) and the business code under
// "status" in the request store (read by the operation log), and ends the
// chain (Abort).
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/context.h"

namespace platform::http::response {

inline constexpr std::string_view kResultKey = "result";
inline constexpr std::string_view kStatusKey = "status";
inline constexpr std::string_view kRequestIdHeader = "X-Request-Id";

// The request's id (see above).
std::string RequestId(Context& c);

// The envelope itself, without answering (for tests and for handlers that
// build an answer of their own around it).
boost::json::object Envelope(std::string_view request_id, int code, std::string_view msg, std::string_view status,
                             boost::json::value data);

// code 200, msg, data.
void OK(Context& c, boost::json::value data, std::string_view msg);
// code, msg, status "error", data null. An empty msg takes `error_text`.
void Error(Context& c, int code, std::string_view msg, std::string_view error_text = {});
// code 200, msg, data = the page.
void PageOK(Context& c, boost::json::value list, int64_t count, int64_t page_index, int64_t page_size,
            std::string_view msg);
// A PageOK answer whose list is written element by element as it comes,
// for lists too long to be held as a document: the text is PageOK's, byte
// for byte; only the business code is stored, not the envelope.
//   PageWriter page(c, count, page_index, page_size, "查询成功");
//   for (...) page.Add(element);
//   std::move(page).Answer();
// A writer that is not answered answers nothing.
class PageWriter {
 public:
  PageWriter(Context& c, int64_t count, int64_t page_index, int64_t page_size, std::string_view msg);
  void Add(const boost::json::value& element);
  void Answer() &&;

 private:
  Context& c_;
  int64_t rows_;  // the most the page can hold
  std::string text_;
  std::size_t head_ = 0;  // the text before the first element
  bool empty_ = true;
};

// A free JSON object with "requestId" added; stored under "result" (no
// business code is stored).
void Custom(Context& c, boost::json::object data);

// {"code":N,"msg":"..."} with HTTP status 200 and nothing else: the answers
// of the global chain, the token check and the recovery step. Stores
// nothing; ends the chain.
void CodeMsg(Context& c, int code, std::string_view msg);

}  // namespace platform::http::response
