/*
 * Collects the errors of opening the database and binding a request, so that a handler can run
 * these steps in a chain and answer once. AnswerIfFailed must come before Db() is used, since a
 * failed open leaves the handle null and only records an error.
 */
#include "common/api/api.h"

#include "common/middleware/middleware.h"
#include "platform/http/response.h"

namespace common::api {

Api::Api(platform::http::Context& c) : c_(c) { OpenDb(); }

Api& Api::OpenDb() {
  if (const auto* db = c_.Get<std::shared_ptr<platform::sql::Database>>(common::middleware::kDbKey); db && *db) {
    db_ = *db;
  } else {
    c_.Log().Error("数据库连接获取失败");
    AddError("db connect not exist");
  }
  return *this;
}

Api& Api::AddError(std::string error) {
  errors_.push_back(std::move(error));
  return *this;
}

std::string Api::ErrorText() const {
  std::string out;
  for (const auto& e : errors_) out += (out.empty() ? "" : "; ") + e;
  return out;
}

bool Api::AnswerIfFailed() {
  if (errors_.empty()) return false;
  // The log line and the answer share this text; errors "a" and "b" give "a; b".
  const std::string text = ErrorText();
  Log().Error(text);
  platform::http::response::Error(c_, 500, text);
  return true;
}

bool Api::body_is_empty() {
  const std::string& body = c_.Body();
  // A body of nothing but spaces, tabs and line breaks counts as empty too.
  const bool blank = body.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank) Log().Warn("request body is not present anymore. ");
  return blank;
}

// "Key: 'SysPostInsertReq.PostName' Error:..." reads as "invalid parameter: PostName";
// a field's own message is kept as it is.
std::string Api::validation_text(const std::string& bind_error) {
  if (!bind_error.starts_with("Key: '")) return bind_error;
  const size_t open = bind_error.find('\'');
  const size_t close = open == std::string::npos ? open : bind_error.find('\'', open + 1);
  if (close == std::string::npos) return bind_error;
  std::string field = bind_error.substr(open + 1, close - open - 1);
  // Only the part after the last dot is kept, so a nested "Req.Dept.Name" gives "Name".
  if (const size_t dot = field.rfind('.'); dot != std::string::npos) field = field.substr(dot + 1);
  return "invalid parameter: " + field;
}

}  // namespace common::api
