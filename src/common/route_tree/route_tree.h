// What the three route trees (jobs, tools, administration) share: a tree
// is a value, the two lists of its areas' registration functions (each
// bound by its tree to the state it serves), and one mount runs it.
//
// The mount runs the lists on two separate "/api/v1" groups without
// wrappers of their own: first the functions that take only the group, then
// those that also take the token middleware. Each registration function
// opens its own sub-groups and puts the token check, the role check and the
// data-permission loader where its routes need them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/global/runtime.h"
#include "common/middleware/auth/auth.h"
#include "platform/http/router.h"

namespace common::route_tree {

using common::middleware::JwtMiddleware;
using platform::http::RouterGroup;

using NoCheckRoleFunc = std::function<void(RouterGroup& v1)>;
using CheckRoleFunc = std::function<void(RouterGroup& v1, const JwtMiddleware& auth)>;
using NoCheckRoleList = std::vector<NoCheckRoleFunc>;
using CheckRoleList = std::vector<CheckRoleFunc>;

// An area's registration that also takes the state it serves, bound to it
// when its tree is built; `area` tells which registration an entry is.
template <class State>
struct Bound {
  void (*area)(RouterGroup& v1, const JwtMiddleware& auth, State& state);
  State* state;
  void operator()(RouterGroup& v1, const JwtMiddleware& auth) const { area(v1, auth, *state); }
};
template <class State>
CheckRoleFunc Serving(void (*area)(RouterGroup&, const JwtMiddleware&, State&), State& state) {
  return Bound<State>{area, &state};
}

// A tree's areas, each list run in its order.
struct Tree {
  NoCheckRoleList no_check_role;
  CheckRoleList check_role;
};

// The engine of `runtime`; without one, the fatal line
// "not found engine..." ends the process with status 1.
std::shared_ptr<platform::http::Engine> TakeEngine(const global::Runtime& runtime);

// The tree's token middleware over `runtime`; when it cannot be built, the
// fatal line "JWT Init Error, <cause>" ends the process with status 1.
std::shared_ptr<const JwtMiddleware> BuildAuth(global::Runtime& runtime);

// Runs the tree's lists on `engine`.
void Mount(platform::http::Engine& engine, const Tree& tree, const JwtMiddleware& auth);
// The same on `runtime`'s engine, with a token middleware of the tree's
// own (both as TakeEngine and BuildAuth say).
void MountOnRegistry(global::Runtime& runtime, const Tree& tree);

}  // namespace common::route_tree
