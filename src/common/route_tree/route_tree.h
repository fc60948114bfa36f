// What the three route trees (jobs, tools, administration) share: the two
// lists of area registration functions each tree keeps, and the mounting
// steps of a tree.
//
// A tree's `InitRouter` takes the engine from the runtime registry, builds
// the tree's own token middleware, and runs its lists on two separate
// "/api/v1" groups without wrappers of their own: first the functions that
// take only the group, then those that also take the token middleware.
// Each registration function opens its own sub-groups and puts the token
// check, the role check and the data-permission loader where its routes
// need them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/middleware/auth/auth.h"
#include "platform/http/router.h"

namespace common::route_tree {

using common::middleware::JwtMiddleware;
using platform::http::RouterGroup;

using NoCheckRoleFunc = std::function<void(RouterGroup& v1)>;
using CheckRoleFunc = std::function<void(RouterGroup& v1, const JwtMiddleware& auth)>;
using NoCheckRoleList = std::vector<NoCheckRoleFunc>;
using CheckRoleList = std::vector<CheckRoleFunc>;

// The engine of the runtime registry; without one, the fatal line
// "not found engine..." ends the process with status 1.
std::shared_ptr<platform::http::Engine> TakeEngine();

// The tree's token middleware; when it cannot be built, the fatal line
// "JWT Init Error, <cause>" ends the process with status 1.
std::shared_ptr<const JwtMiddleware> BuildAuth();

// Each runs its list, in list order, on a "/api/v1" group made for it.
void RunNoCheckRole(platform::http::Engine& engine, const NoCheckRoleList& list);
void RunCheckRole(platform::http::Engine& engine, const CheckRoleList& list, const JwtMiddleware& auth);

}  // namespace common::route_tree
