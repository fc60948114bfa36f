// The global chain every request passes, in this order (InitMiddleware
// installs steps 5 to 11; the server command installs 1 to 4 before it):
//   1 TlsHandler (only with ssl.enable)   7 LoggerToFile
//   2 Sentinel (flow control)             8 CustomError (failure recovery)
//   3 RequestId                           9 NoCache
//   4 SetRequestLogger                   10 Options
//   5 DemoEvn                            11 Secure
//   6 WithContextDb
// The steps are built with the runtime registry they read: `application.mode`
// and `ssl.domain` are read at each request, so a reloaded settings file
// applies to later requests. Steps 1 to 5 only look
// at the request and never block (Handler::io_safe): the server runs them
// on its I/O thread, so a flood refused by flow control (or a write refused
// in demo mode) never queues for the workers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/global/access_generation.h"
#include "common/global/runtime.h"
#include "common/service/unique_guard.h"
#include "platform/flow/limiter.h"
#include "platform/http/context.h"
#include "platform/http/response.h"
#include "platform/http/router.h"

namespace platform::locker {
class Locker;
}  // namespace platform::locker

namespace platform::policy {
class Engine;
}

namespace platform::sql {
class RowWriter;
}  // namespace platform::sql

namespace common::middleware {

using platform::http::Context;
using platform::http::Handler;

// Keys of the request store written by the chain.
inline constexpr std::string_view kRequestIdKey = platform::http::response::kRequestIdHeader;
inline constexpr std::string_view kDbKey = "db";
inline constexpr std::string_view kPolicyKey = "casbin";
inline constexpr std::string_view kSettingsKey = "settings";
inline constexpr std::string_view kLockerKey = "locker";
inline constexpr std::string_view kAccessKey = "access";
inline constexpr std::string_view kUniqueGuardKey = "unique_guard";

// Refusal texts.
inline constexpr std::string_view kQuotaUsedUp = "too many request; the quota used up!";
inline constexpr std::string_view kDemoRefusal =
    "谢谢您的参与，但为了大家更好的体验，所以本次提交就算了吧！\U0001F600\U0001F600\U0001F600";

// 1. Redirects (301) a request that came neither over TLS nor with an
// "https" URL to https://<ssl.domain or its own host><path and query>.
Handler TlsHandler(const global::Runtime& runtime);

// 2. Refuses with {"code":500,"msg":kQuotaUsedUp} while `limiter` is used
// up (start-up's: 200 passes within the last second).
Handler Sentinel(std::shared_ptr<platform::flow::SlidingWindowLimiter> limiter);
// The server's limiter: 200 passes per second, two 500 ms buckets.
std::shared_ptr<platform::flow::SlidingWindowLimiter> NewServerLimiter();

// 3. The request id: header `header_name` when it holds at most 64 visible
// ASCII characters, else a new UUID; written back into that request header
// and stored under kRequestIdKey. OPTIONS requests pass without an id.
Handler RequestId(std::string header_name = std::string(platform::http::response::kRequestIdHeader));
// Whether a client-sent request id may be used as it is.
bool IsUsableRequestId(std::string_view id);

// 4. Stores the request's logger (`base` with the field "x-request-id")
// under Context::kLoggerKey. A request without a usable id gets a new UUID, also
// sent back as the answer header "X-Request-Id".
Handler SetRequestLogger(platform::log::Logger base = {});

// 5. In mode "demo" refuses every request but GET, OPTIONS and the request
// URIs "/api/v1/login" and "/api/v1/logout".
void DemoEvn(const global::Runtime& runtime, Context& c);
// 6. Stores what the later steps read of the registry for the request's
// host: the console database handle under "db"
// (std::shared_ptr<platform::sql::Database>; nothing when there is none),
// the access-policy engine under kPolicyKey, the settings snapshot in
// force under kSettingsKey, the shared locker, when there is one, under
// kLockerKey, the registry's access generation under kAccessKey and its
// guard of unique values under kUniqueGuardKey.
void WithContextDb(global::Runtime& runtime, Context& c);
// What step 6 stored: the engine, the locker, the access generation and
// the guard (null when there is none) and the settings (an empty snapshot
// when the step did not run).
std::shared_ptr<platform::policy::Engine> RequestPolicy(const Context& c);
std::shared_ptr<platform::locker::Locker> RequestLocker(const Context& c);
std::shared_ptr<global::AccessGeneration> RequestAccess(const Context& c);
std::shared_ptr<service::UniqueGuard> RequestUniqueGuard(const Context& c);
const global::Settings& RequestSettings(const Context& c);
// 7. The operation log's step; records go to `runtime`'s log queue, rows
// through `runtime`'s operation-log writer when it has one. The rows of the
// requests one step sees keep their order (operate_log.cpp).
Handler LoggerToFile(global::Runtime& runtime);
// The writer of "operate_logs" rows for a server's registry (its failures
// are logged as single inserts' are).
std::shared_ptr<platform::sql::RowWriter> NewOperateLogRows();
// A failure a handler raises for the recovery step to answer.
struct RaisedFailure {
  int code = 500;
  std::string msg;
};
// 8. Turns failures thrown further down into answers:
//   - a RaisedFailure, or a text (std::string or const char*)
//     "CustomError#<code>#<msg>": {"code":<code>,"msg":<msg>} and one
//     "[ERROR]" line on standard output; a text whose code is not a
//     number: an empty 200 answer;
//   - any other text: {"code":500,"msg":<text>};
//   - a std::exception: {"code":500,"msg":what()};
//   - anything else travels on (the server then closes the connection).
// Handlers raise the first form with RaiseCustomError.
void CustomError(Context& c);
[[noreturn]] void RaiseCustomError(int code, std::string_view msg);
// 9. Cache headers.
void NoCache(Context& c);
// 10. Answers OPTIONS with the CORS headers, status 200 and no body.
void Options(Context& c);
// 11. Security headers.
void Secure(Context& c);

// The client address for the operation and login logs: the router's
// address (forwarding headers believed for IPv4 peers), with the loopback
// rule on top; a forwarded value is taken only when it reads as an IP address.
std::string GetClientIP(const Context& c);
// Step a alone: the address the router derives from the peer and the
// "X-Forwarded-For" / "X-Real-IP" headers.
std::string RouterClientIP(const Context& c);

// Installs steps 5 to 11 on the engine, built with `runtime`.
void InitMiddleware(platform::http::Engine& r, global::Runtime& runtime);

}  // namespace common::middleware
