#include "app/other/apis/file.h"

#include "app/other/router/router.h"

namespace app::other::router {

using platform::http::Context;
using platform::http::Handler;

void registerFileRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  // Every role uploads: avatars and the editors' images go through here.
  auto g = v1.Group("", auth.MiddlewareFunc);
  g.POST("/public/uploadFile", Handler("File.UploadFile", [](Context& c) { apis::File{}.UploadFile(c); }));
}

}  // namespace app::other::router
