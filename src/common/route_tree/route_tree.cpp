#include "common/route_tree/route_tree.h"

#include "platform/log/log.h"

namespace common::route_tree {

// The registry's engine slot holds only the router's own engine type, so
// an engine "of another kind" cannot be registered: a missing engine is
// the one case to refuse.
std::shared_ptr<platform::http::Engine> TakeEngine(const global::Runtime& runtime) {
  auto engine = runtime.GetEngine();
  if (!engine) runtime.Log().Fatal("not found engine...");
  return engine;
}

std::shared_ptr<const JwtMiddleware> BuildAuth(global::Runtime& runtime) {
  auto auth = common::middleware::AuthInit(runtime);
  if (!auth) runtime.Log().Fatal("JWT Init Error, " + auth.error().text);
  return *auth;
}

void Mount(platform::http::Engine& engine, const Tree& tree, const JwtMiddleware& auth) {
  auto open = engine.Group("/api/v1");
  for (const auto& f : tree.no_check_role) f(open);
  auto checked = engine.Group("/api/v1");
  for (const auto& f : tree.check_role) f(checked, auth);
}

void MountOnRegistry(global::Runtime& runtime, const Tree& tree) {
  auto engine = TakeEngine(runtime);
  auto auth = BuildAuth(runtime);
  Mount(*engine, tree, *auth);
}

}  // namespace common::route_tree
