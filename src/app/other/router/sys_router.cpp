#include "app/admin/apis/system.h"
#include "app/other/apis/tools/gen.h"
#include "app/other/apis/tools/sys_tables.h"
#include "app/other/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::other::router {

using platform::http::Context;
using platform::http::Handler;

void sysNoCheckRoleRouter(RouterGroup& v1, const JwtMiddleware& auth, const common::global::Runtime& runtime) {
  // The login form fetches its captcha before anyone holds a token.
  auto open = v1.Group("");
  open.GET("/captcha", Handler("System.GenerateCaptchaHandler", [&runtime](Context& c) {
             app::admin::apis::System{common::storage::CaptchaStore(runtime)}.GenerateCaptchaHandler(c);
           }));

  // The generator's routes are registered here, behind the token check.
  auto gen = v1.Group("", auth.MiddlewareFunc);

  // The generator writes files on the server and creates menus, so its
  // routes need a role that may do so.
  auto tree = gen.Group("", common::middleware::AuthCheckRole());
  tree.GET("/gen/preview/:tableId", Handler("Gen.Preview", [](Context& c) { apis::tools::Gen{}.Preview(c); }));
  tree.GET("/gen/toproject/:tableId", Handler("Gen.GenCode", [](Context& c) { apis::tools::Gen{}.GenCode(c); }));
  tree.GET("/gen/apitofile/:tableId",
           Handler("Gen.GenApiToFile", [](Context& c) { apis::tools::Gen{}.GenApiToFile(c); }));
  tree.GET("/gen/todb/:tableId", Handler("Gen.GenMenuAndApi", [](Context& c) { apis::tools::Gen{}.GenMenuAndApi(c); }));
  // The imported tables with all their columns: what the generator works from.
  tree.GET("/gen/tabletree",
           Handler("SysTable.GetSysTablesTree", [](Context& c) { apis::tools::SysTable{}.GetSysTablesTree(c); }));
}

}  // namespace app::other::router
