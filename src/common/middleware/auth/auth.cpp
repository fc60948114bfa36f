#include "common/middleware/auth/auth.h"

#include <any>

namespace common::middleware {

namespace {

void not_available(platform::http::Context& c, std::string_view what) {
  boost::json::object body;
  body["code"] = 501;
  body["msg"] = std::string(what) + " is not available yet";
  c.Json(501, body);
  c.Abort();
}

}  // namespace

const Claims* ExtractClaims(const platform::http::Context& c) { return c.Get<Claims>(kJwtPayloadKey); }

std::expected<std::shared_ptr<const JwtMiddleware>, std::string> AuthInit() {
  auto mw = std::make_shared<JwtMiddleware>();
  mw->MiddlewareFunc = platform::http::Handler("JwtMiddleware.MiddlewareFunc", [](platform::http::Context&) {});
  mw->LoginHandler = platform::http::Handler("JwtMiddleware.LoginHandler",
                                             [](platform::http::Context& c) { not_available(c, "login"); });
  mw->RefreshHandler = platform::http::Handler("JwtMiddleware.RefreshHandler",
                                               [](platform::http::Context& c) { not_available(c, "token refresh"); });
  mw->checks_tokens = false;
  return mw;
}

}  // namespace common::middleware
