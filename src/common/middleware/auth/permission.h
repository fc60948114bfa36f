// The role check: the wrapper, put after the token check, that admits a
// request when the caller's role may use the route's path and method — by
// the role key "admin", by the fixed exclusion list, or by a policy of the
// access-policy engine of the request's host.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/context.h"
#include "platform/policy/policy.h"

namespace common::middleware {

// One entry of the exclusion list: a route pattern (key-match-2 form) and a
// method in capitals, compared exactly.
struct UrlInfo {
  std::string Url;
  std::string Method;
};

// The routes that any logged-in role may use, in the order they are tried.
const std::vector<UrlInfo>& CasbinExclude();

platform::http::Handler AuthCheckRole();

// Reloads the policies of the engine of the request's host from its store;
// on failure the engine keeps its policies and the error is returned.
std::expected<std::shared_ptr<platform::policy::Engine>, std::string> LoadPolicy(const platform::http::Context& c);

}  // namespace common::middleware
