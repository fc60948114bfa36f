/*
 * Registers routes into one segment tree per HTTP method and walks that tree to serve each
 * request. Groups carry a copied handler chain, a base path and an availability condition, and
 * pass all three to the engine with each route. The tree nodes hold only an index into a shared
 * route list, where the chain and the parameter names live. Start finds the route and runs the
 * chain as far as it goes inline, Continue runs the rest on the same Context, and both end in
 * finish. Serving reads the trees without a lock, so registration has to be over first.
 */
#include "platform/http/router.h"

#include <cstdio>
#include <deque>
#include <map>
#include <stdexcept>

#include "platform/http/after_answer.h"

namespace platform::http {

namespace {

// "/a/b/" -> {"a", "b", ""}; "/" -> {""}. The empty last segment stands for
// a trailing slash, so "/info" and "/info/" are different paths.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  // An empty result means the path is not absolute; a valid path yields at least one segment.
  if (path.empty() || path.front() != '/') return out;
  path.remove_prefix(1);
  while (true) {
    std::size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// One position in the tree. A route of -1 marks a node that is only a step towards longer paths.
struct Node {
  std::map<std::string, std::unique_ptr<Node>, std::less<>> statics;
  std::unique_ptr<Node> param;      // ":name": one non-empty segment
  std::unique_ptr<Node> catch_all;  // "*name": the rest of the path
  int route = -1;
};

struct Route {
  std::string method;
  std::string path;
  // In path order, a catch-all name last, so that values can be paired with them by position.
  std::vector<std::string> param_names;
  HandlersChain handlers;
  std::function<bool()> available;  // empty: always

  bool Available() const { return !available || available(); }
};

using RouteList = std::deque<Route>;

// Whether the node ends a route that is available now.
bool ends_route(const Node& node, const RouteList& routes) {
  return node.route >= 0 && routes[static_cast<std::size_t>(node.route)].Available();
}

// The values are views into the request path, which must outlive them; rest is owned because it is
// rebuilt from several segments.
struct Match {
  int route = -1;
  std::vector<std::string_view> values;
  std::string rest;  // catch-all value
  bool has_rest = false;
};

// Depth-first search that gives up a branch when nothing available ends it. With "/a/b/d" and
// "/a/:x/c" registered, "/a/b/c" first enters the static "b", finds no "c" there, then comes back
// and binds x to "b".
bool match(const Node& node, const std::vector<std::string_view>& segs, std::size_t i, const RouteList& routes,
           Match& m) {
  if (i == segs.size()) {
    if (!ends_route(node, routes)) return false;
    m.route = node.route;
    return true;
  }
  std::string_view seg = segs[i];
  if (auto it = node.statics.find(seg); it != node.statics.end())
    if (match(*it->second, segs, i + 1, routes, m)) return true;
  if (node.param && !seg.empty()) {
    m.values.push_back(seg);
    if (match(*node.param, segs, i + 1, routes, m)) return true;
    // Undoes the binding of the failed branch; a leftover value would shift the later ones onto
    // the wrong names.
    m.values.pop_back();
  }
  if (node.catch_all && ends_route(*node.catch_all, routes)) {
    m.rest.clear();
    for (std::size_t k = i; k < segs.size(); ++k) {
      m.rest += '/';
      m.rest += segs[k];
    }
    m.has_rest = true;
    m.route = node.catch_all->route;
    return true;
  }
  return false;
}

}  // namespace

struct Engine::Trees {
  std::map<std::string, Node, std::less<>> roots;
  RouteList routes;

  // Null params only asks whether a route exists. Values are copied into params, so they do not
  // depend on the path afterwards.
  const Route* find(std::string_view method, std::string_view path, Params* params) const {
    auto root = roots.find(method);
    if (root == roots.end()) return nullptr;
    auto segs = split_path(path);
    if (segs.empty()) return nullptr;
    Match m;
    if (!match(root->second, segs, 0, routes, m)) return nullptr;
    const Route& r = routes[static_cast<std::size_t>(m.route)];
    if (params) {
      params->clear();
      std::size_t k = 0;
      for (; k < m.values.size() && k < r.param_names.size(); ++k)
        params->emplace_back(r.param_names[k], std::string(m.values[k]));
      if (m.has_rest && k < r.param_names.size()) params->emplace_back(r.param_names[k], m.rest);
    }
    return &r;
  }
};

Engine::Engine(Mode mode) : RouterGroup(this, "/", {}), trees_(std::make_unique<Trees>()), mode_(mode) {}
// Defined here because destroying the unique_ptr needs the complete Trees type.
Engine::~Engine() = default;

std::string JoinPaths(std::string_view absolute, std::string_view relative) {
  if (relative.empty()) return std::string(absolute);
  std::string out(absolute);
  // Leaves a single slash at the joint: "/" and "/api" give "/api", as do "/" and "api".
  if (!out.empty() && out.back() == '/' && relative.front() == '/') out.pop_back();
  if ((out.empty() || out.back() != '/') && relative.front() != '/') out += '/';
  out += relative;
  return out;
}

RouterGroup RouterGroup::group(std::string_view prefix, HandlersChain wrappers) const {
  // A copy, so a later Use on the parent does not reach this group.
  HandlersChain chain = handlers_;
  for (auto& h : wrappers) chain.push_back(std::move(h));
  return RouterGroup(engine_, JoinPaths(base_path_, prefix), std::move(chain), available_);
}

RouterGroup RouterGroup::OnlyWhen(std::function<bool()> available) const {
  std::function<bool()> both = std::move(available);
  // The outer condition is asked first, and the inner one only if it holds; nested conditions thus
  // all have to hold.
  if (available_) both = [outer = available_, inner = std::move(both)] { return outer() && inner(); };
  return RouterGroup(engine_, base_path_, handlers_, std::move(both));
}

void RouterGroup::handle(std::string_view method, std::string_view path, HandlersChain handlers) {
  // Code that reads handlers.back() for the route's name relies on this.
  if (handlers.empty()) throw std::logic_error("there must be at least one handler");
  HandlersChain chain = handlers_;
  for (auto& h : handlers) chain.push_back(std::move(h));
  engine_->add_route(std::string(method), JoinPaths(base_path_, path), std::move(chain), available_);
}

void Engine::add_route(std::string method, std::string path, HandlersChain handlers, std::function<bool()> available) {
  if (method.empty()) throw std::logic_error("HTTP method can not be empty");
  if (path.empty() || path.front() != '/') throw std::logic_error("path must begin with '/': " + path);
  // The segments are views into path, so path may be moved away only after the walk below.
  auto segs = split_path(path);
  Node* node = &trees_->roots[method];
  std::vector<std::string> names;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    std::string_view seg = segs[i];
    if (seg.starts_with(':')) {
      if (seg.size() == 1)
        throw std::logic_error("wildcards must be named with a non-empty name in path '" + path + "'");
      names.emplace_back(seg.substr(1));
      if (!node->param) node->param = std::make_unique<Node>();
      node = node->param.get();
    } else if (seg.starts_with('*')) {
      if (seg.size() == 1)
        throw std::logic_error("wildcards must be named with a non-empty name in path '" + path + "'");
      // Matching gives a catch-all all remaining segments, so nothing after it could be reached.
      if (i + 1 != segs.size())
        throw std::logic_error("catch-all routes are only allowed at the end of the path in path '" + path + "'");
      names.emplace_back(seg.substr(1));
      if (!node->catch_all) node->catch_all = std::make_unique<Node>();
      node = node->catch_all.get();
    } else {
      auto it = node->statics.find(seg);
      if (it == node->statics.end()) it = node->statics.emplace(std::string(seg), std::make_unique<Node>()).first;
      node = it->second.get();
    }
  }
  // Parameter names do not tell routes apart: "/a/:id" and "/a/:name" end at the same node, so the
  // second throws. Availability conditions do not help either.
  if (node->route >= 0)
    throw std::logic_error("handlers are already registered for path '" + path + "' (" + method + ")");
  // The index of the element appended below; nothing may be added to the list in between.
  node->route = static_cast<int>(trees_->routes.size());
  if (GetMode() == Mode::kDebug) {
    const std::string& last = handlers.back().name;
    std::printf("[HTTP-debug] %-7s %-25s --> %s (%zu handlers)\n", method.c_str(), path.c_str(),
                last.empty() ? "anonymous" : last.c_str(), handlers.size());
  }
  trees_->routes.push_back(
      Route{std::move(method), std::move(path), std::move(names), std::move(handlers), std::move(available)});
}

std::vector<RouteInfo> Engine::Routes() const {
  std::vector<RouteInfo> out;
  out.reserve(trees_->routes.size());
  for (const auto& r : trees_->routes) {
    if (!r.Available()) continue;
    const std::string& last = r.handlers.back().name;
    out.push_back({r.method, r.path, last.empty() ? "anonymous" : last});
  }
  return out;
}

// Here the answer is the Context itself, complete once the chain has
// returned; a server runs the after-answer work itself once it has sent it.
void Engine::ServeHTTP(Context& c) const {
  // False from Start means the chain still has steps to run, here on the same thread.
  if (!Start(c)) Continue(c);
  RunAfterAnswer(c);
}

bool Engine::Start(Context& c) const {
  if (!c.TargetValid()) {
    c.String(400, "text/plain; charset=utf-8", "400 Bad Request");
    c.MutableResponse().close_connection = true;
    return true;
  }
  const std::string& method = c.Method();
  const std::string& path = c.Path();
  Params params;
  if (const Route* r = trees_->find(method, path, &params)) {
    // The context gets a pointer to the stored chain, which stays in place while serving.
    c.SetRoute(r->path, std::move(params), &r->handlers);
  } else if (redirect_trailing_slash(c)) {
    return true;
  } else {
    // The empty route path is how finish recognises an unmatched request. The engine's current
    // chain is used, not a copy taken at registration.
    c.SetRoute("", {}, &Handlers());
    c.Status(404);
  }
  // When steps remain, finish is left to Continue, so that the answer is not completed early.
  if (!c.RunInline()) return false;
  finish(c);
  return true;
}

// Call once, and only after Start returned false for this context.
void Engine::Continue(Context& c) const {
  c.Resume();
  finish(c);
}

void Engine::finish(Context& c) const {
  if (!c.FullPath().empty() || c.Written()) {
    c.WriteHeaderNow();
    return;
  }
  // No route: the plain not-found answer, unless the chain answered.
  if (c.StatusCode() == 404) {
    c.String(404, "text/plain", std::string(kNotFoundBody));
    return;
  }
  c.WriteHeaderNow();
}

bool Engine::redirect_trailing_slash(Context& c) const {
  const std::string& method = c.Method();
  const std::string& path = c.Path();
  if (method == "CONNECT" || path == "/" || !trees_->roots.contains(method)) return false;
  std::string alt = path;
  if (alt.size() > 1 && alt.back() == '/')
    alt.pop_back();
  else
    alt.push_back('/');
  // An unavailable route is not found here either, so no redirect reveals it.
  if (!trees_->find(method, alt, nullptr)) return false;
  // Redirect to the encoded form of the registered path, query kept.
  std::string_view target = c.RequestURI();
  // Works on the raw target to keep its percent-encoding: "/my%20list/?p=2" becomes
  // "/my%20list?p=2". A target that does not start with a slash falls back to the parsed path.
  std::string location = target.starts_with('/') ? std::string(target.substr(0, target.find_first_of("?#"))) : path;
  if (location.size() > 1 && location.back() == '/')
    location.pop_back();
  else
    location.push_back('/');
  if (!c.RawQuery().empty()) location += "?" + c.RawQuery();
  // 307 makes the client repeat the same method and body, which 301 does not guarantee.
  c.Redirect(method == "GET" ? 301 : 307, location);
  return true;
}

}  // namespace platform::http
