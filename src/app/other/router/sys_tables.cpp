#include "app/other/apis/tools/sys_tables.h"

#include "app/other/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::other::router {

using apis::tools::SysTable;
using platform::http::Context;
using platform::http::Handler;

namespace {
// A route to the SysTable handler `method`, named "SysTable.<name>".
template <void (SysTable::*method)(Context&)>
Handler sys_table(const char* name) {
  return Handler(std::string("SysTable.") + name, [](Context& c) { (SysTable{}.*method)(c); });
}
}  // namespace

void registerSysTableRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  // These records decide what the generator writes: changing them takes a
  // role that may.
  auto tables = v1.Group("/sys/tables");
  auto pages = tables.Group("", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  pages.GET("/page", sys_table<&SysTable::GetPage>("GetPage"));

  auto info = tables.Group("/info", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  info.POST("", sys_table<&SysTable::Insert>("Insert"));
  info.PUT("", sys_table<&SysTable::Update>("Update"));
  info.DELETE("/:tableId", sys_table<&SysTable::Delete>("Delete"));
  info.GET("/:tableId", sys_table<&SysTable::Get>("Get"));
  info.GET("", sys_table<&SysTable::GetSysTablesInfo>("GetSysTablesInfo"));
}

}  // namespace app::other::router
