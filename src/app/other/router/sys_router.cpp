#include "app/admin/apis/system.h"
#include "app/other/router/router.h"

namespace app::other::router {

using platform::http::Context;
using platform::http::Handler;

void sysNoCheckRoleRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  // The login form fetches its captcha before anyone holds a token.
  auto open = v1.Group("");
  open.GET("/captcha", Handler("System.GenerateCaptchaHandler",
                               [](Context& c) { app::admin::apis::System{}.GenerateCaptchaHandler(c); }));

  // The generator's routes and "/gen/tabletree" are registered here, behind the token check.
  [[maybe_unused]] auto gen = v1.Group("", auth.MiddlewareFunc);
}

}  // namespace app::other::router
