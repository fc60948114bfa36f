// The token middleware of a route tree and the login claims it stores.
//
// Each route tree builds its own middleware with AuthInit from the `jwt`
// settings; all are alike, so a token issued by one is valid in every tree.
// The middleware offers the token check (a route wrapper) and the login and
// refresh handlers that the administration tree puts on POST "/login" and
// GET "/refresh_token". Tokens are HS256 JSON Web Tokens; every refusal is
// HTTP 200 {"code":…,"msg":…} with "WWW-Authenticate: JWT realm=test zone".
#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/global/runtime.h"
#include "platform/http/context.h"
#include "platform/result/result.h"

namespace common::middleware {

// The verified token's claims ("identity", "roleid", "rolekey", "nice",
// "datascope", "rolename", "exp", "orig_iat"), stored by the token check
// under kJwtPayloadKey as a Claims value.
using Claims = boost::json::object;
inline constexpr std::string_view kJwtPayloadKey = "JWT_PAYLOAD";
// The identity map built from the claims ("IdentityKey", "UserId",
// "UserName", "RoleKey", "RoleIds", "DataScope"), stored by the token check.
inline constexpr std::string_view kIdentityKey = "identity";

// The claims of the request, or null when the token check stored none.
const Claims* ExtractClaims(const platform::http::Context& c);

struct JwtMiddleware {
  platform::http::Handler MiddlewareFunc;  // the token check
  platform::http::Handler LoginHandler;
  platform::http::Handler RefreshHandler;
};

// What the middleware is built from, taken once when a route tree is built:
// later changes of the settings file do not change them. Which of the two
// lifetimes holds is the mode's in force at each request, for a new token
// and for the age a token may have reached when it is checked, so a token
// of mode "dev" ends when the mode leaves it.
struct AuthOptions {
  std::string key;                      // the bytes of `jwt.secret`
  std::chrono::seconds lifetime{3600};  // in any mode but "dev"
  std::chrono::seconds dev_lifetime{std::chrono::hours(876010)};
  std::chrono::seconds refresh_window{3600};

  std::chrono::seconds LifetimeIn(std::string_view mode) const { return mode == "dev" ? dev_lifetime : lifetime; }
};

// The options of `settings`: `jwt.timeout` seconds (3600 when 0) beside
// the 876010 hours of mode "dev". An empty `jwt.secret` is an error: there
// is no built-in key.
platform::Result<AuthOptions> AuthOptionsFromSettings(const global::Settings& settings);

// Builds a route tree's token middleware from `runtime`'s settings in
// force; the error is the cause text. The login reads the mode, the captcha
// answers and the login log's queue of `runtime` at each attempt; the token
// check reads the mode at each request and, where the request has a console
// database handle, whether the token's user and role still stand on it
// (standing.h): a token that no longer stands is refused as one whose
// signature is invalid.
platform::Result<std::shared_ptr<const JwtMiddleware>> AuthInit(global::Runtime& runtime);
std::shared_ptr<const JwtMiddleware> MakeJwtMiddleware(AuthOptions options, global::Runtime& runtime);

}  // namespace common::middleware
