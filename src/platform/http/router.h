// The router: route groups with their own middleware, a segment tree per
// method, and the engine that serves a request through the matched chain.
//
//   Engine engine;
//   engine.Use(Handler{"RequestId", RequestId});        // global chain
//   auto api = engine.Group("/api/v1");
//   auto users = api.Group("/sys-user", auth, role);    // wrappers
//   users.GET("/:id", Handler{"SysUser.Get", get});      // /api/v1/sys-user/:id
//
// Patterns: static segments, ":name" (one non-empty segment) and "*name"
// (the rest of the path, last segment only). Static segments win over
// ":name", which wins over "*name"; matching backtracks, so
// "/a/:x/c" and "/a/b/d" both serve their paths.
//
// Serving (Engine::ServeHTTP), over the routes available at that moment
// (RouterGroup::OnlyWhen):
//  - a route matches: its chain runs (global chain, group wrappers, handler);
//  - the path differs from a route of that method only by a trailing slash:
//    redirect to that route's path, 301 for GET and 307 otherwise; no chain;
//  - otherwise: the global chain runs with status 404 preset, and if nothing
//    answered, the plain-text "404 page not found". A method without a route
//    for that path is treated the same way: there are no 405 answers.
//
// The chain of a route is fixed when the route is registered: middleware
// added with Use afterwards applies to later routes only (and, on the
// engine, always to paths without a route).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/context.h"

namespace platform::http {

class Engine;

struct RouteInfo {
  std::string method;   // "GET"
  std::string path;     // as registered: "/api/v1/sys-api/:id"
  std::string handler;  // name of the final handler ("anonymous" when unnamed)
};

class RouterGroup {
 public:
  // A sub-group: prefix joined to this group's path; wrappers run after
  // this group's own, in the order given.
  template <class... H>
  RouterGroup Group(std::string_view prefix, H&&... wrappers) const {
    return group(prefix, HandlersChain{Handler(std::forward<H>(wrappers))...});
  }
  // A sub-group (same path and wrappers) whose routes exist only while
  // `available` holds. It is asked whenever such a route would match or be
  // redirected to, and when the routes are listed: while it does not hold,
  // the route is absent, and a request is answered as on a path that was
  // never registered. It runs on the I/O thread, so it must not block.
  RouterGroup OnlyWhen(std::function<bool()> available) const;

  template <class... H>
  RouterGroup& Use(H&&... middleware) {
    (handlers_.push_back(Handler(std::forward<H>(middleware))), ...);
    return *this;
  }

  // Registers `handlers` (extra steps first, the handler last) for method
  // and the path relative to this group. A second registration of the same
  // method and path, or a malformed pattern, throws std::logic_error.
  template <class... H>
  RouterGroup& Handle(std::string_view method, std::string_view path, H&&... handlers) {
    handle(method, path, HandlersChain{Handler(std::forward<H>(handlers))...});
    return *this;
  }
  template <class... H>
  RouterGroup& GET(std::string_view path, H&&... h) {
    return Handle("GET", path, std::forward<H>(h)...);
  }
  template <class... H>
  RouterGroup& POST(std::string_view path, H&&... h) {
    return Handle("POST", path, std::forward<H>(h)...);
  }
  template <class... H>
  RouterGroup& PUT(std::string_view path, H&&... h) {
    return Handle("PUT", path, std::forward<H>(h)...);
  }
  template <class... H>
  RouterGroup& DELETE(std::string_view path, H&&... h) {
    return Handle("DELETE", path, std::forward<H>(h)...);
  }
  template <class... H>
  RouterGroup& PATCH(std::string_view path, H&&... h) {
    return Handle("PATCH", path, std::forward<H>(h)...);
  }
  template <class... H>
  RouterGroup& HEAD(std::string_view path, H&&... h) {
    return Handle("HEAD", path, std::forward<H>(h)...);
  }
  template <class... H>
  RouterGroup& OPTIONS(std::string_view path, H&&... h) {
    return Handle("OPTIONS", path, std::forward<H>(h)...);
  }

  RouterGroup& Handle(std::string_view method, std::string_view path, HandlersChain handlers) {
    handle(method, path, std::move(handlers));
    return *this;
  }

  // The group's absolute path ("/api/v1").
  const std::string& BasePath() const { return base_path_; }
  const HandlersChain& Handlers() const { return handlers_; }
  Engine& GetEngine() const { return *engine_; }

 protected:
  RouterGroup(Engine* engine, std::string base_path, HandlersChain handlers, std::function<bool()> available = {})
      : engine_(engine),
        base_path_(std::move(base_path)),
        handlers_(std::move(handlers)),
        available_(std::move(available)) {}

 private:
  friend class Engine;
  RouterGroup group(std::string_view prefix, HandlersChain wrappers) const;
  void handle(std::string_view method, std::string_view path, HandlersChain handlers);

  Engine* engine_;
  std::string base_path_;
  HandlersChain handlers_;
  std::function<bool()> available_;  // empty: always
};

enum class Mode { kDebug, kRelease };

// The engine is itself the root group ("/"); Use on it installs the global
// chain. Register everything before serving; serving only reads.
class Engine : public RouterGroup {
 public:
  // In debug mode the engine prints one line per registered route on
  // standard output.
  explicit Engine(Mode mode = Mode::kDebug);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Mode GetMode() const { return mode_; }

  // Serves one request: routing, redirect, chain, not-found answer.
  void ServeHTTP(Context& c) const;
  // The same in two halves, for a server that runs the first on its I/O
  // thread: Start routes, answers redirects and bad requests, and runs the
  // chain's leading io_safe steps; it returns true when the request is
  // answered. Otherwise Continue (on a worker) runs the rest of the chain.
  bool Start(Context& c) const;
  void Continue(Context& c) const;

  // Every registered route, in registration order.
  std::vector<RouteInfo> Routes() const;

  // The text of the not-found answer.
  static constexpr std::string_view kNotFoundBody = "404 page not found";

 private:
  friend class RouterGroup;
  void add_route(std::string method, std::string path, HandlersChain handlers, std::function<bool()> available);
  bool redirect_trailing_slash(Context& c) const;
  void finish(Context& c) const;
  struct Trees;
  std::unique_ptr<Trees> trees_;
  Mode mode_;
};

// "/api/v1" + "/sys-api" -> "/api/v1/sys-api"; "/api/v1" + "" -> "/api/v1";
// a trailing "/" of the relative path is kept.
std::string JoinPaths(std::string_view absolute, std::string_view relative);

}  // namespace platform::http
