#include "platform/http/response.h"

#include <algorithm>

#include "platform/http/prewritten.h"
#include "platform/json/json.h"
#include "platform/uuid/uuid.h"

namespace platform::http::response {

std::string RequestId(Context& c) {
  std::string_view id = c.GetHeader(kRequestIdHeader);
  if (!id.empty()) return std::string(id);
  std::string fresh = platform::uuid::NewRandom();
  c.SetRequestHeader(kRequestIdHeader, fresh);
  return fresh;
}

boost::json::object Envelope(std::string_view request_id, int code, std::string_view msg, std::string_view status,
                             boost::json::value data) {
  boost::json::object o;
  if (!request_id.empty()) o["requestId"] = request_id;
  if (code != 0) o["code"] = code;
  if (!msg.empty()) o["msg"] = msg;
  if (!status.empty()) o["status"] = status;
  o["data"] = std::move(data);
  return o;
}

namespace {
void answer(Context& c, int code, boost::json::object envelope) {
  boost::json::value v(std::move(envelope));
  c.AbortWithStatusJson(200, v);
  c.Set(std::string(kResultKey), std::move(v));
  c.Set(std::string(kStatusKey), code);
}
}  // namespace

void OK(Context& c, boost::json::value data, std::string_view msg) {
  answer(c, 200, Envelope(RequestId(c), 200, msg, {}, std::move(data)));
}

Result<void> OKWritten(Context& c, std::string_view data, std::string_view msg) {
  return platform::json::parse(data).transform([&](boost::json::value parsed) {
    boost::json::value envelope(Envelope(RequestId(c), 200, msg, {}, nullptr));
    // "data" is the envelope's last member: its null ends the text.
    std::string body = platform::json::serialize(envelope);
    constexpr std::string_view kNullEnd = "null}";
    body.replace(body.size() - kNullEnd.size(), kNullEnd.size() - 1, data);
    c.Abort();
    c.Data(200, "application/json; charset=utf-8", std::move(body));
    envelope.as_object()["data"] = std::move(parsed);
    c.Set(std::string(kResultKey), std::move(envelope));
    c.Set(std::string(kStatusKey), 200);
  });
}

void Error(Context& c, int code, std::string_view msg, std::string_view error_text) {
  answer(c, code, Envelope(RequestId(c), code, msg.empty() ? error_text : msg, "error", nullptr));
}

void PageOK(Context& c, boost::json::value list, int64_t count, int64_t page_index, int64_t page_size,
            std::string_view msg) {
  boost::json::object page;
  page["count"] = count;
  page["pageIndex"] = page_index;
  page["pageSize"] = page_size;
  page["list"] = std::move(list);
  OK(c, std::move(page), msg);
}

PageWriter::PageWriter(Context& c, int64_t count, int64_t page_index, int64_t page_size, std::string_view msg)
    : c_(c), rows_(page_size > 0 ? std::min(count, page_size) : count) {
  boost::json::object page;
  page["count"] = count;
  page["pageIndex"] = page_index;
  page["pageSize"] = page_size;
  page["list"] = nullptr;
  // The list is the page's last member and the page the envelope's: the
  // text ends in the list's null and the two closing braces.
  text_ = platform::json::serialize(Envelope(RequestId(c), 200, msg, {}, std::move(page)));
  constexpr std::string_view kNullEnd = "null}}";
  text_.resize(text_.size() - kNullEnd.size());
  text_ += '[';
  head_ = text_.size();
}

void PageWriter::Add(const boost::json::value& element) {
  const bool first = empty_;
  if (!empty_) text_ += ',';
  empty_ = false;
  text_ += platform::json::serialize(element);
  // Grown by doubling, the text would at its last step be held twice, old
  // and new. Room for twice what the first element foretells is taken at
  // once instead: the pages of the room that stay unwritten cost nothing.
  // (Beyond a gigabyte of room the doubling goes on as it would.)
  constexpr std::size_t kMostRoom = std::size_t{1} << 30;
  if (first && rows_ > 1)
    text_.reserve(text_.size() + std::min(kMostRoom, 2 * static_cast<std::size_t>(rows_) * (text_.size() - head_)));
}

void PageWriter::Answer() && {
  text_ += "]}}";
  c_.Abort();
  c_.Data(200, "application/json; charset=utf-8", std::move(text_));
  c_.Set(std::string(kStatusKey), 200);
}

void Custom(Context& c, boost::json::object data) {
  data["requestId"] = RequestId(c);
  boost::json::value v(std::move(data));
  c.AbortWithStatusJson(200, v);
  c.Set(std::string(kResultKey), std::move(v));
}

void CodeMsg(Context& c, int code, std::string_view msg) {
  boost::json::object o;
  o["code"] = code;
  o["msg"] = msg;
  c.AbortWithStatusJson(200, o);
}

}  // namespace platform::http::response
