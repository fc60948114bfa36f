// One HTTP request on its way through a handler chain: the request as read,
// the answer under construction, the path parameters, a per-request store
// and the request's logger.
//
// A chain is a list of handlers; the server calls the first one. A handler
// that wants to work around the rest calls Next() and continues when the
// rest has returned; a handler that answers and stops calls Abort() (the
// answer helpers that end a request, such as AbortWithStatus, do it too).
// A handler that neither calls Next() nor Abort() lets the chain go on with
// the following handler once it returns.
//
// Answers: Json/String/Data/File set the status, the content type and the
// body; a later call replaces the earlier answer. Nothing is sent while the chain
// runs: the server writes the answer when the chain returns, so a handler
// may answer and go on working (the client sees the answer after the
// handler returns).
//
// Threads: a Context belongs to one request and is used by one thread at a
// time (the worker that runs the chain). It is not safe to share.
#pragma once

#include <any>
#include <boost/json/value.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/http/percent.h"
#include "platform/log/log.h"

namespace platform::http {

class Context;

using HandlerFunc = std::function<void(Context&)>;

// A handler or middleware step with the name the route list reports for it.
//
// Where a step may run. kIoThread marks a step that never blocks and never
// calls Next() (it only answers and aborts, or returns to let the chain go
// on): the leading such steps of a chain run on the server's I/O thread, so
// a request they refuse (flow control, a guard) never waits for a worker.
enum class StepThread { kWorker, kIoThread };

struct Handler {
  std::string name;
  HandlerFunc fn;
  bool io_safe = false;

  Handler() = default;
  Handler(std::string handler_name, HandlerFunc handler_fn, StepThread thread = StepThread::kWorker)
      : name(std::move(handler_name)), fn(std::move(handler_fn)), io_safe(thread == StepThread::kIoThread) {}
  // An unnamed step (middleware mostly); the route list calls it "anonymous".
  template <class F>
  requires(std::is_invocable_v<F&, Context&> && !std::is_same_v<std::decay_t<F>, Handler>) Handler(F&& f)
      : fn(std::forward<F>(f)) {}
};

using HandlersChain = std::vector<Handler>;

// Header fields in their arrival order; names keep the sender's spelling
// and are looked up without regard to case.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The request as the server read it.
struct Request {
  std::string method;  // "GET"
  std::string target;  // request URI as sent: "/api/v1/x?a=1"
  Headers headers;
  std::string body;
  std::string remote_addr;  // peer address, no port: "127.0.0.1", "::1"
  uint16_t remote_port = 0;
  bool tls = false;  // arrived over a TLS connection
};

class FileBody;  // file_body.h

// The answer under construction.
struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  std::shared_ptr<const FileBody> file;  // when set, the body is this file (and `body` is empty)
  bool written = false;                  // an answer (or at least a status) was committed
  bool close_connection = false;         // close the connection after this answer
};

// What a handler gets when it takes the connection over (websocket upgrade):
// see upgrade.h, which brings in the stream types.
struct Upgrade;
using HijackFunc = std::function<void(Upgrade&)>;

// Query parameters decoded ("+" as blank), in their order.
using QueryParams = std::vector<std::pair<std::string, std::string>>;
// Path parameters of the matched route, in pattern order.
using Params = std::vector<std::pair<std::string, std::string>>;

class Context {
 public:
  explicit Context(Request request);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // ------------------------------------------------------------ request
  const std::string& Method() const { return request_.method; }
  // The request URI as sent, path and query ("/api/v1/login?x=1").
  const std::string& RequestURI() const { return request_.target; }
  // The decoded path ("/api/v1/a b" for "/api/v1/a%20b").
  const std::string& Path() const { return path_; }
  // The encoded query without "?" (empty when there is none).
  const std::string& RawQuery() const { return raw_query_; }
  // Scheme and host of a request URI in absolute form ("https://h/x"); else empty.
  const std::string& Scheme() const { return scheme_; }
  // False when the request URI cannot be read (bad escape, no leading "/").
  bool TargetValid() const { return target_valid_; }

  // First value of a query parameter; nullopt when absent.
  std::optional<std::string> Query(std::string_view key) const;
  std::string DefaultQuery(std::string_view key, std::string_view fallback) const;
  // Every value given for a query parameter, in order.
  std::vector<std::string> QueryArray(std::string_view key) const;
  const QueryParams& QueryAll() const;

  // Path parameter of the matched route (":id" -> Param("id")); empty when
  // absent. A wildcard ("*any") holds the rest of the path with its leading
  // "/": "/swagger/admin/*any" on "/swagger/admin/index.html" gives "/index.html".
  std::string_view Param(std::string_view name) const;
  const Params& AllParams() const { return params_; }

  // Header value (first field of that name, case-insensitive); empty when absent.
  std::string_view GetHeader(std::string_view name) const;
  std::optional<std::string_view> FindHeader(std::string_view name) const;
  const Headers& RequestHeaders() const { return request_.headers; }
  // Replaces (or adds) a header of the request itself, so later readers see it.
  void SetRequestHeader(std::string_view name, std::string value);

  // The value of cookie `name` from the "Cookie" headers; nullopt when absent.
  std::optional<std::string> Cookie(std::string_view name) const;

  // The "Host" header ("example.com:8000").
  std::string_view Host() const { return GetHeader("Host"); }
  const std::string& ContentType() const { return content_type_; }  // media type, lower case, no parameters
  const std::string& Body() const { return request_.body; }
  std::string& MutableBody() { return request_.body; }
  const std::string& RemoteAddr() const { return request_.remote_addr; }
  uint16_t RemotePort() const { return request_.remote_port; }
  bool IsTLS() const { return request_.tls; }

  // The matched route pattern ("/api/v1/sys-api/:id"); empty when no route matched.
  const std::string& FullPath() const { return full_path_; }

  // ------------------------------------------------------------ store
  void Set(std::string key, std::any value);
  // The stored value when present and of type T; else null. The pointer
  // stays valid until the same key is set again.
  template <class T>
  const T* Get(std::string_view key) const {
    const std::any* v = Find(key);
    return v ? std::any_cast<T>(v) : nullptr;
  }
  template <class T>
  T* Get(std::string_view key) {
    std::any* v = Find(key);
    return v ? std::any_cast<T>(v) : nullptr;
  }
  const std::any* Find(std::string_view key) const;
  std::any* Find(std::string_view key);
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  // Convenience for text values; empty when absent or not a text.
  std::string GetString(std::string_view key) const;

  // The request's logger (stored under kLoggerKey by the request-logger
  // step); one of the default output until then.
  static constexpr std::string_view kLoggerKey = "_quoril-logger-request";
  const platform::log::Logger& Log() const;

  // ------------------------------------------------------------ flow
  void Next();
  void Abort();
  bool IsAborted() const;

  // ------------------------------------------------------------ answer
  void Status(int code) { response_.status = code; }
  int StatusCode() const { return response_.status; }
  // Sets (replaces) an answer header; an empty value removes it.
  void SetHeader(std::string_view name, std::string value);
  void AddHeader(std::string name, std::string value);
  std::string_view ResponseHeader(std::string_view name) const;

  void Json(int status, const boost::json::value& value);
  void String(int status, std::string_view content_type, std::string body);
  // Raw bytes (images, generated files) with their content type.
  void Data(int status, std::string_view content_type, std::string body);
  // An open file as the body (see file_body.h); `file` must not be null.
  void File(int status, std::string_view content_type, std::shared_ptr<const FileBody> file);
  // Commits the status with an empty body.
  void WriteHeaderNow();
  void AbortWithStatus(int status);
  // Redirects to `location` with `status` (301, 307 ...) and stops the chain;
  // a GET answer carries a short HTML link as its body.
  void Redirect(int status, const std::string& location);
  void AbortWithStatusJson(int status, const boost::json::value& value);
  bool Written() const { return response_.written; }
  Response& MutableResponse() { return response_; }
  const Response& GetResponse() const { return response_; }

  // Takes the connection over once the chain has returned: instead of
  // writing an answer, the server calls `take` with the stream and the
  // request (see upgrade.h). `take` runs on the connection's I/O thread and
  // must not block; it starts asynchronous work on the stream it is given.
  void Hijack(HijackFunc take);
  bool Hijacked() const { return static_cast<bool>(hijack_); }
  HijackFunc TakeHijack() { return std::move(hijack_); }

  // ------------------------------------------------------------ for the router
  void SetRoute(std::string full_path, Params params, const HandlersChain* chain);
  // Runs the chain from its first handler.
  void Run();
  // Runs the leading io_safe handlers; true when one of them ended the
  // request (Abort). Resume() then runs the rest.
  bool RunInline();
  void Resume() { Next(); }
  const Request& GetRequest() const { return request_; }
  Request TakeRequest() { return std::move(request_); }

 private:
  void parse_target();

  Request request_;
  std::string path_, raw_query_, scheme_, content_type_, full_path_;
  bool target_valid_ = true;
  mutable std::optional<QueryParams> query_;
  Params params_;
  const HandlersChain* chain_ = nullptr;
  std::size_t index_ = 0;
  std::deque<std::pair<std::string, std::any>> store_;  // a deque: adding keeps earlier values in place
  mutable const platform::log::Logger* logger_ = nullptr;
  Response response_;
  HijackFunc hijack_;
};

// Helpers shared by the router, the binding and the chain.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// "a=1&b=x+y" -> {{"a","1"},{"b","x y"}}; pairs with a bad escape are left out.
QueryParams ParseQuery(std::string_view raw);

}  // namespace platform::http
