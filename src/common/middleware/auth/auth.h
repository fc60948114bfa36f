// The token middleware of a route tree and the login claims it stores.
//
// Each route tree builds its own middleware with AuthInit from the `jwt`
// settings; all are alike, so a token issued by one is valid in every tree.
// The middleware offers the token check (a route wrapper) and the login and
// refresh handlers that the administration tree puts on POST "/login" and
// GET "/refresh_token".
//
// Until tokens are issued, AuthInit builds a stand-in: its token check lets
// every request pass without storing claims (and says so through
// `checks_tokens`), and its login and refresh handlers answer that the
// function is not available.
#pragma once

#include <boost/json/object.hpp>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/context.h"

namespace common::middleware {

// The verified token's claims ("identity", "roleid", "rolekey", "nice",
// "datascope", "rolename", "exp", "orig_iat"), stored by the token check
// under kJwtPayloadKey as a Claims value.
using Claims = boost::json::object;
inline constexpr std::string_view kJwtPayloadKey = "JWT_PAYLOAD";

// The claims of the request, or null when the token check stored none.
const Claims* ExtractClaims(const platform::http::Context& c);

struct JwtMiddleware {
  platform::http::Handler MiddlewareFunc;  // the token check
  platform::http::Handler LoginHandler;
  platform::http::Handler RefreshHandler;
  // False only for the stand-in, whose check stores no claims: wrappers
  // that rely on the caller's identity pass while nothing can prove one.
  bool checks_tokens = true;
};

// Builds a route tree's token middleware; the error is the cause text.
std::expected<std::shared_ptr<const JwtMiddleware>, std::string> AuthInit();

}  // namespace common::middleware
