/*
 * Builds the steps of the request chain and the getters for what they leave in the request store.
 * That store is the shared state: RequestId puts the id there for SetRequestLogger, and
 * WithContextDb puts the host's handles there for the Request* getters, so those steps must run
 * before their readers. Most steps here just return to let the chain go on, while CustomError,
 * NoCache and Options call Next themselves. CustomError therefore catches only what is thrown by
 * the steps after it.
 */
#include "common/middleware/middleware.h"

#include <boost/json.hpp>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>

#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/middleware/operate_log.h"
#include "platform/http/response.h"
#include "platform/json/time.h"
#include "platform/log/log.h"
#include "platform/uuid/uuid.h"

namespace common::middleware {

namespace {

// The path and query of the request as sent (the origin form of its URI).
std::string path_and_query(const Context& c) {
  const std::string& target = c.RequestURI();
  if (target.starts_with('/')) return target;
  std::string out = c.Path().empty() ? "/" : c.Path();
  if (!c.RawQuery().empty()) out += "?" + c.RawQuery();
  return out;
}

// Accepts an optional sign and decimal digits over the whole text, and writes `out` only on
// success.
bool parse_int(std::string_view text, int& out) {
  if (text.empty()) return false;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
    if (text.size() == 1) return false;
  }
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    // Checking after each digit keeps `value` from overflowing on long input. 2147483648 itself
    // must pass here because "-2147483648" is a valid int; the range check after the sign refuses
    // it when positive.
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return false;
  out = static_cast<int>(value);
  return true;
}

// Always gives at least one part and keeps empty ones: "CustomError#400#" gives three, the last
// empty. The parts are views into `s` and must not outlive its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// The recovery answer for a raised failure: one "[ERROR]" line on standard
// output and {"code":code,"msg":msg}.
void answer_raised(Context& c, int code, std::string_view msg) {
  // The query may carry a token or a password: the line masks it as the
  // operation log does.
  std::string line = platform::record::local_now_text() + " [ERROR] " + c.Method() + " " + MaskUri(path_and_query(c)) +
                     " " + std::to_string(code) + " " + MaskUri(c.RequestURI()) + " " + RouterClientIP(c) + " " +
                     std::string(msg) + "\n";
  // The line goes out in a single call so that lines from several threads do not mix, and the
  // flush shows it at once even when standard output is a buffered pipe.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  platform::http::response::CodeMsg(c, code, msg);
}

// The recovery answer for a failure thrown as a text.
void answer_text_failure(Context& c, std::string_view text) {
  auto parts = split(text, '#');
  // Exactly three parts are needed: "CustomError#400#a#b" splits into four and is answered as
  // plain text with code 500.
  if (parts.size() == 3 && parts[0] == "CustomError") {
    int code = 0;
    if (!parse_int(parts[1], code)) {
      // Nothing is answered (an empty 200), yet the request ends here: the
      // steps after the one that failed, the handler among them, must not run.
      c.Abort();
      return;
    }
    answer_raised(c, code, parts[2]);
    return;
  }
  platform::http::response::CodeMsg(c, 500, text);
}

}  // namespace

// The step keeps a reference to `runtime`, so the registry must outlive the chain; the same holds
// for the steps built in InitMiddleware.
Handler TlsHandler(const global::Runtime& runtime) {
  return Handler{"TlsHandler",
                 [&runtime](Context& c) {
                   if (c.IsTLS() || c.Scheme() == "https") return;
                   const auto settings = runtime.SettingsInForce();
                   std::string host = settings->Ssl.Domain.empty() ? std::string(c.Host()) : settings->Ssl.Domain;
                   std::string location = "https://" + host + path_and_query(c);
                   c.Redirect(301, location);
                 },
                 platform::http::StepThread::kIoThread};
}

std::shared_ptr<platform::flow::SlidingWindowLimiter> NewServerLimiter() {
  return std::make_shared<platform::flow::SlidingWindowLimiter>(200);
}

// The step shares ownership of the limiter, so the quota counts all requests passing through it
// together, not per client.
Handler Sentinel(std::shared_ptr<platform::flow::SlidingWindowLimiter> limiter) {
  return Handler{"Sentinel",
                 [limiter = std::move(limiter)](Context& c) {
                   if (!limiter->TryPass()) platform::http::response::CodeMsg(c, 500, kQuotaUsedUp);
                 },
                 platform::http::StepThread::kIoThread};
}

bool IsUsableRequestId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  // The range leaves out spaces, control characters and non-ASCII bytes, so an accepted id cannot
  // split a header or a log line. Bytes from 0x80 up fail whether char is signed or not.
  for (char ch : id)
    if (ch < 0x21 || ch > 0x7e) return false;
  return true;
}

Handler RequestId(std::string header_name) {
  return Handler{"RequestId",
                 [header_name = std::move(header_name)](Context& c) {
                   if (c.Method() == "OPTIONS") return;
                   std::string_view sent = c.GetHeader(header_name);
                   std::string id = IsUsableRequestId(sent) ? std::string(sent) : platform::uuid::NewRandom();
                   // Written back so that a later reader of the header sees the same id as the
                   // store. This must come before the next line, which moves `id` away.
                   c.SetRequestHeader(header_name, id);
                   c.Set(std::string(kRequestIdKey), std::move(id));
                 },
                 platform::http::StepThread::kIoThread};
}

Handler SetRequestLogger(platform::log::Logger base) {
  return Handler{"SetRequestLogger",
                 [base = std::move(base)](Context& c) {
                   // The id the request-id step made or took is the one: no
                   // second look at the headers, no second id.
                   if (const auto* id = c.Get<std::string>(kRequestIdKey)) {
                     c.Set(std::string(Context::kLoggerKey), base.With("x-request-id", *id));
                     return;
                   }
                   // Reached when no id was stored, as for OPTIONS requests, which RequestId lets
                   // pass.
                   std::string_view sent = c.GetHeader(platform::http::response::kRequestIdHeader);
                   std::string id;
                   if (IsUsableRequestId(sent)) {
                     id = std::string(sent);
                   } else {
                     id = platform::uuid::NewRandom();
                     // Only a newly made id is sent back, since the client already knows the one
                     // it sent.
                     c.SetHeader(std::string(platform::http::response::kRequestIdHeader), id);
                   }
                   c.Set(std::string(Context::kLoggerKey), base.With("x-request-id", std::move(id)));
                 },
                 platform::http::StepThread::kIoThread};
}

// Runs before WithContextDb, so it reads the settings from the registry and not through
// RequestSettings.
void DemoEvn(const global::Runtime& runtime, Context& c) {
  const auto settings = runtime.SettingsInForce();
  if (settings->Application.Mode != "demo") return;
  const std::string& method = c.Method();
  const std::string& uri = c.RequestURI();
  // The URI is compared whole, query included: "/api/v1/login?x=1" does not match. Other methods,
  // HEAD among them, are refused.
  if (method == "GET" || method == "OPTIONS" || uri == "/api/v1/login" || uri == "/api/v1/logout") return;
  platform::http::response::CodeMsg(c, 500, kDemoRefusal);
}

void WithContextDb(global::Runtime& runtime, Context& c) {
  const std::string host(c.Host());
  // A missing handle is not stored at all, so readers have to allow for an absent key.
  if (auto db = runtime.GetDbByKey(host)) c.Set(std::string(kDbKey), std::move(db));
  if (auto engine = runtime.GetCasbinKey(host)) c.Set(std::string(kPolicyKey), std::move(engine));
  // Holding the snapshot lets the later steps of one request agree on the settings even when a
  // reload happens meanwhile.
  c.Set(std::string(kSettingsKey), runtime.SettingsInForce());
  if (auto locker = runtime.GetLockerAdapter()) c.Set(std::string(kLockerKey), std::move(locker));
  c.Set(std::string(kAccessKey), runtime.Access());
  c.Set(std::string(kUniqueGuardKey), runtime.UniqueValues([] { return std::make_shared<service::UniqueGuard>(); }));
}

// Returns a copy of the stored pointer, so the caller keeps the engine alive by itself. The three
// getters that follow work the same way.
std::shared_ptr<platform::policy::Engine> RequestPolicy(const Context& c) {
  const auto* engine = c.Get<std::shared_ptr<platform::policy::Engine>>(kPolicyKey);
  return engine ? *engine : nullptr;
}

std::shared_ptr<platform::locker::Locker> RequestLocker(const Context& c) {
  const auto* locker = c.Get<std::shared_ptr<platform::locker::Locker>>(kLockerKey);
  return locker ? *locker : nullptr;
}

std::shared_ptr<global::AccessGeneration> RequestAccess(const Context& c) {
  const auto* access = c.Get<std::shared_ptr<global::AccessGeneration>>(kAccessKey);
  return access ? *access : nullptr;
}

std::shared_ptr<service::UniqueGuard> RequestUniqueGuard(const Context& c) {
  const auto* guard = c.Get<std::shared_ptr<service::UniqueGuard>>(kUniqueGuardKey);
  return guard ? *guard : nullptr;
}

// The reference points into the snapshot held by the request store, so it must not be kept beyond
// the request; the empty fallback lives as long as the program.
const global::Settings& RequestSettings(const Context& c) {
  static const global::Settings none;
  const auto* settings = c.Get<std::shared_ptr<const global::Settings>>(kSettingsKey);
  return settings && *settings ? **settings : none;
}

namespace {

// A status that a step committed without a body before the failure was
// raised (a refused body's 400) is on its way to the client already: the
// recovery answer keeps it. Otherwise the answer goes out with 200.
void answer_failure(Context& c, const std::function<void()>& answer) {
  const auto& r = c.GetResponse();
  // Taken before the answer changes the response. A bodiless 400 stays 400 and gains the JSON
  // body; a response that already has a body, or a status below 400, gives 200.
  const int status = r.written && r.body.empty() && r.status >= 400 ? r.status : 200;
  if (c.IsAborted()) c.Status(200);
  answer();
  // Set last, so that it replaces whatever status the answer itself chose.
  if (c.Written()) c.Status(status);
}

}  // namespace

// RaisedFailure and the two text forms do not derive from std::exception, so each needs its own
// handler.
void CustomError(Context& c) {
  try {
    c.Next();
  } catch (const RaisedFailure& raised) {
    answer_failure(c, [&] { answer_raised(c, raised.code, raised.msg); });
  } catch (const std::string& text) {
    answer_failure(c, [&] { answer_text_failure(c, text); });
  } catch (const char* text) {
    // A null pointer is replaced by an empty text, because building a string_view from null is
    // undefined.
    answer_failure(c, [&] { answer_text_failure(c, text ? text : ""); });
  } catch (const std::exception& e) {
    answer_failure(c, [&] { platform::http::response::CodeMsg(c, 500, e.what()); });
  }
}

// The message is copied into the failure, so `msg` may view a buffer that unwinding destroys.
void RaiseCustomError(int code, std::string_view msg) { throw RaisedFailure{code, std::string(msg)}; }

// The headers are set before Next so that they are in place when a later step writes its answer.
void NoCache(Context& c) {
  c.SetHeader("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate, value");
  c.SetHeader("Expires", "Thu, 01 Jan 1970 00:00:00 GMT");
  c.SetHeader("Last-Modified", platform::record::http_date_now());
  c.Next();
}

// An OPTIONS request ends here, before Secure and the handler, which is why the allowed origin is
// set in this step too.
void Options(Context& c) {
  if (c.Method() != "OPTIONS") return c.Next();
  c.SetHeader("Access-Control-Allow-Origin", "*");
  c.SetHeader("Access-Control-Allow-Methods", "GET,POST,PUT,PATCH,DELETE,OPTIONS");
  c.SetHeader("Access-Control-Allow-Headers", "authorization, origin, content-type, accept");
  c.SetHeader("Allow", "HEAD,GET,POST,PUT,PATCH,DELETE,OPTIONS");
  c.SetHeader("Content-Type", "application/json");
  c.AbortWithStatus(200);
}

void Secure(Context& c) {
  c.SetHeader("Access-Control-Allow-Origin", "*");
  c.SetHeader("X-Content-Type-Options", "nosniff");
  c.SetHeader("X-XSS-Protection", "1; mode=block");
  // Sent only over TLS, since browsers ignore this header on plain HTTP; 31536000 seconds are 365
  // days.
  if (c.IsTLS()) c.SetHeader("Strict-Transport-Security", "max-age=31536000");
}

// The argument order is the order of the chain. WithContextDb has to precede the steps that read
// its keys, and CustomError the steps whose failures it answers.
void InitMiddleware(platform::http::Engine& r, global::Runtime& runtime) {
  // The demo guard only looks at the request and may run on the I/O thread;
  // the database lookup takes the registry's lock, which a settings reload
  // holds while an old handle closes, so it waits for a worker.
  r.Use(Handler{"DemoEvn", [&runtime](Context& c) { DemoEvn(runtime, c); }, platform::http::StepThread::kIoThread},
        Handler{"WithContextDb", [&runtime](Context& c) { WithContextDb(runtime, c); }}, LoggerToFile(runtime),
        Handler{"CustomError", CustomError}, Handler{"NoCache", NoCache}, Handler{"Options", Options},
        Handler{"Secure", Secure});
}

}  // namespace common::middleware
