/*
 * Routes the two paged reads, of database tables and of their columns, to a Gen built afresh for
 * each request, behind the token check but with no role check.
 */
#include "app/other/apis/tools/gen.h"
#include "app/other/router/router.h"

namespace app::other::router {

using platform::http::Context;
using platform::http::Handler;

void registerDBRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto db = v1.Group("/db", auth.MiddlewareFunc);
  db.GET("/tables/page", Handler("Gen.GetDBTableList", [](Context& c) { apis::tools::Gen{}.GetDBTableList(c); }));
  db.GET("/columns/page", Handler("Gen.GetDBColumnList", [](Context& c) { apis::tools::Gen{}.GetDBColumnList(c); }));
}

}  // namespace app::other::router
