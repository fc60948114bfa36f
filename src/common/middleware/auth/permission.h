// The role check: the wrapper, put after the token check, that admits a
// request when the caller's role may use the route's path and method — by
// the role key "admin", by the fixed exclusion list, or by a policy of the
// access-policy engine of the request's host.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/context.h"
#include "platform/policy/policy.h"
#include "platform/result/result.h"

namespace common::middleware {

// One entry of the exclusion list: a route pattern (key-match-2 form) and a
// method in capitals, compared exactly.
struct UrlInfo {
  std::string_view Url;
  std::string_view Method;
};

// The routes that any logged-in role may use, in the order they are tried.
inline constexpr UrlInfo kCasbinExclude[] = {
    {"/api/v1/dict/type-option-select", "GET"},
    {"/api/v1/dict-data/option-select", "GET"},
    {"/api/v1/deptTree", "GET"},
    {"/api/v1/db/tables/page", "GET"},
    {"/api/v1/db/columns/page", "GET"},
    {"/api/v1/getCaptcha", "GET"},
    {"/api/v1/getinfo", "GET"},
    {"/api/v1/menuTreeselect", "GET"},
    {"/api/v1/menurole", "GET"},
    {"/api/v1/menuids", "GET"},
    {"/api/v1/roleMenuTreeselect/:roleId", "GET"},
    {"/api/v1/roleDeptTreeselect/:roleId", "GET"},
    {"/api/v1/refresh_token", "GET"},
    {"/api/v1/configKey/:configKey", "GET"},
    {"/api/v1/app-config", "GET"},
    {"/api/v1/user/profile", "GET"},
    {"/info", "GET"},
    {"/api/v1/login", "POST"},
    {"/api/v1/logout", "POST"},
    {"/api/v1/user/avatar", "POST"},
    {"/api/v1/user/pwd", "PUT"},
    {"/api/v1/metrics", "GET"},
    {"/api/v1/health", "GET"},
    {"/", "GET"},
    {"/api/v1/server-monitor", "GET"},
    {"/api/v1/public/uploadFile", "POST"},
    {"/api/v1/user/pwd/set", "PUT"},
};

// Reads the engine that the chain's database step stored for the request.
platform::http::Handler AuthCheckRole();

// Reloads the policies of the engine of the request's host from its store;
// on failure the engine keeps its policies and the error is returned.
platform::Result<std::shared_ptr<platform::policy::Engine>> LoadPolicy(const platform::http::Context& c);

}  // namespace common::middleware
