#include "common/middleware/operate_log.h"

#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include "common/global/settings.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/middleware.h"
#include "common/models/operate_log_info.h"
#include "common/storage/storage.h"
#include "platform/http/after_answer.h"
#include "platform/http/context.h"
#include "platform/http/response.h"
#include "platform/json/json.h"
#include "platform/json/record.h"
#include "platform/json/time.h"
#include "platform/log/simple.h"
#include "platform/sql/database.h"

namespace common::middleware {

namespace rec = platform::record;

namespace {

constexpr size_t kMaxRecordedBody = 64 * 1024;
constexpr std::string_view kMask = "******";

bool masked_name(std::string_view name) {
  return rec::iequals(name, "password") || rec::iequals(name, "oldPassword") || rec::iequals(name, "newPassword");
}

// A scanner over JSON text that copies it through and replaces the values
// of masked members in place. The text is known to be valid JSON.
class JsonMasker {
 public:
  explicit JsonMasker(std::string_view s) : s_(s) {}
  std::string Run() {
    value();
    out_.append(s_.substr(copied_));
    return std::move(out_);
  }

 private:
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // The raw text of a string token (quotes excluded), decoded enough to
  // compare a member name: escapes make a name count as not masked.
  std::string_view string_token() {
    const size_t start = ++i_;
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    return s_.substr(start, i_++ - start);
  }
  void value() {
    ws();
    if (i_ >= s_.size()) return;
    const char ch = s_[i_];
    if (ch == '{') return object();
    if (ch == '[') return array();
    if (ch == '"') return void(string_token());
    while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']' && s_[i_] != ' ' && s_[i_] != '\n' &&
           s_[i_] != '\r' && s_[i_] != '\t')
      ++i_;
  }
  void object() {
    ++i_;
    for (ws(); i_ < s_.size() && s_[i_] != '}'; ws()) {
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      const std::string_view name = string_token();
      ws();
      ++i_;  // ':'
      ws();
      const size_t start = i_;
      value();
      if (masked_name(name)) {
        out_.append(s_.substr(copied_, start - copied_));
        out_ += '"';
        out_ += kMask;
        out_ += '"';
        copied_ = i_;
      }
    }
    ++i_;
  }
  void array() {
    ++i_;
    for (ws(); i_ < s_.size() && s_[i_] != ']'; ws()) {
      if (s_[i_] == ',')
        ++i_;
      else
        value();
    }
    ++i_;
  }

  std::string_view s_;
  size_t i_ = 0, copied_ = 0;
  std::string out_;
};

// A pair's decoded name; a name with a bad escape is compared as sent.
void decoded_name(std::string_view in, std::string& out) {
  if (!platform::http::PercentDecode(in, out, true)) out.assign(in);
}

bool looks_like_form(std::string_view body) {
  if (body.find('=') == std::string_view::npos) return false;
  for (unsigned char c : body)
    if (c < 0x21 || c == '"' || c == '{' || c == '[') return false;
  return true;
}

std::string mask_form(std::string_view body) {
  std::string out;
  std::string name;
  size_t start = 0;
  while (start <= body.size()) {
    size_t amp = body.find('&', start);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(start, amp - start);
    const size_t eq = pair.find('=');
    decoded_name(pair.substr(0, eq), name);
    if (eq != std::string_view::npos && masked_name(name)) {
      out.append(pair.substr(0, eq + 1));
      out += kMask;
    } else {
      out.append(pair);
    }
    if (amp == body.size()) break;
    out += '&';
    start = amp + 1;
  }
  return out;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// Column widths of "operate_logs".
constexpr size_t kRoleChars = 128, kIpChars = 128, kUrlChars = 1024;

using common::models::OperateLogInfo;

void AddOperateLogToDB(const Context& c, OperateLogInfo& row) {
  const auto* db = c.Get<std::shared_ptr<platform::sql::Database>>(kDbKey);
  if (!db || !*db) return platform::log::simple::Error("GetOrm error, db connect not exist");
  if (auto r = (*db)->Create(OperateLogInfo::kTable, row, c.Log()); !r)
    platform::log::simple::Error("[Error]AddOperateLogToDB INSERT sqlStr err=" + r.error().message);
}

// The queued record, with its values as of the chain's return.
boost::json::object OperLogRecord(const Context& c, const std::string& ip, int status, const std::string& uri,
                                  std::chrono::nanoseconds latency, const std::string& body, const std::string& result,
                                  int64_t code) {
  const int64_t user_id = GetUserId(c);
  return boost::json::object{
      {"_fullPath", c.FullPath()},
      {"operUrl", uri},
      {"operIp", ip},
      {"operLocation", ""},
      {"operName", GetUserName(c)},
      {"requestMethod", c.Method()},
      {"operParam", body},
      {"operTime", rec::Time::now().to_rfc3339()},
      {"jsonResult", result},
      {"latencyTime", DurationText(latency)},
      {"statusCode", status},
      {"userAgent", c.GetHeader("User-Agent")},
      {"createBy", user_id},
      {"updateBy", user_id},
      {"status", code == 200 ? "1" : "2"},
  };
}

void SetDBOperLog(const Context& c, boost::json::object record) {
  auto queue = common::storage::LogQueue(std::string(c.Host()));
  auto sent =
      queue->Append({.id = "", .stream = std::string(common::storage::kOperateLogQueue), .values = std::move(record)});
  if (!sent) c.Log().Error("Append message error, " + sent.error());
}

// Each record is written after its answer, by the worker that answered.
// A request that arrives after another's answer has left writes its record
// after that one's, so a client that waits for one answer before its next
// request finds its rows (numbered by the database as they come) in its
// order; requests that overlap write side by side, so a slow insert holds up
// only the requests that came after it. A record is pending from its chain's
// return (before its answer leaves) until it is written or dropped.
class RecordOrder {
 public:
  static RecordOrder& Process() {
    static RecordOrder order;
    return order;
  }
  // The last record made pending so far: a request arriving now comes after it.
  std::uint64_t Last() {
    std::lock_guard lock(mu_);
    return last_;
  }
  std::uint64_t Add() {
    std::lock_guard lock(mu_);
    pending_.insert(++last_);
    return last_;
  }
  // Waits until no record up to `upto` is pending.
  void WaitFor(std::uint64_t upto) {
    std::unique_lock lock(mu_);
    written_.wait(lock, [&] { return pending_.empty() || *pending_.begin() > upto; });
  }
  void Done(std::uint64_t record) {
    std::lock_guard lock(mu_);
    pending_.erase(record);
    written_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable written_;
  std::uint64_t last_ = 0;
  std::set<std::uint64_t> pending_;
};

// One request's place in that order; a record never written (its request's
// work dropped) stops being pending when its turn goes.
class RecordTurn {
 public:
  explicit RecordTurn(std::uint64_t after) : after_(after), record_(RecordOrder::Process().Add()) {}
  ~RecordTurn() { Pass(); }
  RecordTurn(const RecordTurn&) = delete;
  RecordTurn& operator=(const RecordTurn&) = delete;
  void Wait() { RecordOrder::Process().WaitFor(after_); }
  void Pass() {
    if (passed_) return;
    passed_ = true;
    RecordOrder::Process().Done(record_);
  }

 private:
  std::uint64_t after_, record_;
  bool passed_ = false;
};

std::string fraction_text(double v) {
  std::string out;
  platform::json::append_double(v, out);
  return out;
}

}  // namespace

std::string MaskBody(std::string_view body) {
  if (body.empty()) return {};
  if (platform::json::parse(body)) return JsonMasker(body).Run();
  if (looks_like_form(body)) return mask_form(body);
  return std::string(body);
}

std::string RecordedBody(std::string_view body, std::string_view content_type) {
  if (content_type.starts_with("multipart/"))
    return "<" + std::string(content_type) + " body, " + std::to_string(body.size()) + " bytes>";
  if (!valid_utf8(body)) return "<binary body, " + std::to_string(body.size()) + " bytes>";
  return std::string(rec::cut_to_bytes(body, kMaxRecordedBody));
}

std::string MaskTokenInUri(std::string_view uri) {
  const size_t q = uri.find('?');
  if (q == std::string_view::npos) return std::string(uri);
  std::string out(uri.substr(0, q + 1));
  std::string_view query = uri.substr(q + 1);
  std::string name;
  bool first = true;
  while (true) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!first) out += '&';
    first = false;
    const size_t eq = pair.find('=');
    decoded_name(pair.substr(0, eq), name);
    if (eq != std::string_view::npos && name == "token")
      out.append(pair.substr(0, eq + 1)).append(kMask);
    else
      out.append(pair);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

std::string CutToChars(std::string_view text, size_t max_chars) {
  return std::string(rec::cut_to_chars(text, max_chars));
}

std::string DurationText(std::chrono::nanoseconds d) {
  const int64_t ns = d.count();
  if (ns == 0) return "0s";
  const bool negative = ns < 0;
  const uint64_t u = negative ? static_cast<uint64_t>(-(ns + 1)) + 1 : static_cast<uint64_t>(ns);
  std::string out = negative ? "-" : "";
  if (u < 1000) return out + std::to_string(u) + "ns";
  if (u < 1000000) return out + fraction_text(static_cast<double>(u) / 1e3) + "µs";
  if (u < 1000000000) return out + fraction_text(static_cast<double>(u) / 1e6) + "ms";
  const uint64_t hours = u / 3600000000000ULL;
  const uint64_t minutes = u / 60000000000ULL % 60;
  const uint64_t rest = u % 60000000000ULL;
  if (hours) out += std::to_string(hours) + "h";
  if (hours || minutes) out += std::to_string(minutes) + "m";
  // Seconds with their fraction written from integers: no rounding of 1e-9 steps.
  std::string secs = std::to_string(rest / 1000000000ULL);
  if (const uint64_t frac = rest % 1000000000ULL) {
    std::string f = std::to_string(frac);
    f.insert(0, 9 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    secs += "." + f;
  }
  return out + secs + "s";
}

void LoggerToFile(Context& c) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t reached = rec::Time::now().unix_seconds();
  const std::uint64_t after = RecordOrder::Process().Last();
  const std::string& m = c.Method();
  const bool with_body = m == "GET" || m == "PUT" || m == "POST" || m == "DELETE";
  c.Next();

  // The matched route decides, never the query or a path value: the login,
  // logout and login-log routes stay out; a path without a route is recorded.
  const std::string& route = c.FullPath();
  if (route.find("logout") != std::string::npos || route.find("login") != std::string::npos) return;
  if (m == "OPTIONS") return;

  // Of an envelope answer the record keeps the start of its text (the
  // stored envelope's text, which a page written as it came never holds
  // as a document): the whole of a large answer would be copied twice more.
  const auto* code_value = c.Get<int>(platform::http::response::kStatusKey);
  std::string result;
  if (code_value || c.Get<boost::json::value>(platform::http::response::kResultKey))
    result = rec::cut_to_bytes(c.GetResponse().body, kMaxRecordedBody);
  const int64_t code = code_value ? *code_value : 0;
  const auto latency = std::chrono::steady_clock::now() - start;
  const int status = c.StatusCode();
  const std::string ip = GetClientIP(c);
  const std::string uri = MaskTokenInUri(c.RequestURI());
  const std::string body = with_body ? MaskBody(RecordedBody(c.Body(), c.ContentType())) : std::string();
  const std::string user = GetUserName(c);

  c.Log()
      .With("operateRole", user)
      .With("statusCode", std::to_string(status))
      .With("latencyTime", DurationText(latency))
      .With("clientIP", ip)
      .With("uri", uri)
      .With("content", body)
      .Info("");

  OperateLogInfo row{.OperateRole = CutToChars(user, kRoleChars),
                     .OperateIP = CutToChars(ip, kIpChars),
                     .ReqUrl = CutToChars(uri, kUrlChars),
                     .OperateTime = reached,
                     .StatusCode = status,
                     .Content = body};
  std::optional<boost::json::object> record;
  if (common::global::CurrentSettings()->Logger.EnabledDB && status != 404)
    record = OperLogRecord(c, ip, status, uri, latency, body, result, code);
  // The insert and the queue wait until the answer has left: the client
  // does not pay for them. The record is pending before the answer leaves.
  platform::http::AfterAnswer(c, [turn = std::make_shared<RecordTurn>(after), row = std::move(row),
                                  record = std::move(record)](const Context& done) mutable {
    turn->Wait();
    if (record) SetDBOperLog(done, std::move(*record));
    AddOperateLogToDB(done, row);
    turn->Pass();
  });
}

}  // namespace common::middleware
