#include "app/admin/apis/sys_dept.h"
#include "app/admin/apis/sys_menu.h"
#include "app/admin/apis/welcome.h"
#include "app/admin/router/router.h"
#include "app/admin/router/ws_identity.h"
#include "common/middleware/auth/permission.h"
#include "common/middleware/handler/handler.h"
#include "common/upload/upload.h"
#include "docs/admin/docs.h"
#include "platform/fileserver/fileserver.h"
#include "platform/swagger/viewer/viewer.h"
#include "platform/websocket/ws.h"

namespace app::admin::router {

namespace {

using platform::http::Context;
using platform::http::Handler;

// Exactly "prod": "Prod" or "production" keep the development routes.
bool production(const common::global::Runtime& runtime) {
  return runtime.SettingsInForce()->Application.Mode == "prod";
}

// The development routes (welcome page, form generator, API viewer) are
// mounted in every mode and exist only while the current settings' mode is
// not "prod": a change of the mode in the settings file applies to them at
// once, and in mode "prod" they answer as paths that were never mounted.
RouterGroup development(const RouterGroup& r, const common::global::Runtime& runtime) {
  return r.OnlyWhen([&runtime] { return !production(runtime); });
}

}  // namespace

RouterGroup InitSysRouter(Engine& r, const JwtMiddleware& auth, const Mounting& with) {
  auto g = r.Group("");
  sysBaseRouter(g, with);
  sysStaticFileRouter(g, with);
  sysSwaggerRouter(g, with);
  sysCheckRoleRouterInit(g, auth, with);
  return g;
}

void sysBaseRouter(RouterGroup& r, const Mounting& with) {
  with.hub.Start();
  development(r, with.runtime).GET("/", Handler("WelcomePage", app::admin::apis::WelcomePage));
  r.GET("/info", Handler("Ping", common::middleware::handler::Ping));
}

void sysStaticFileRouter(RouterGroup& r, const Mounting& with) {
  platform::fileserver::SetContentType(".js", "application/javascript");
  // Uploads are served from the console's own origin: they must never run script there.
  platform::fileserver::Static(r, "/static", "./static", {.inert_folders = {std::string(common::upload::kSubfolder)}});
  auto dev = development(r, with.runtime);
  platform::fileserver::Static(dev, "/form-generator", "./static/form-generator");
}

void sysSwaggerRouter(RouterGroup& r, const Mounting& with) {
  development(r, with.runtime)
      .GET("/swagger/admin/*any", platform::swagger::viewer::WrapHandler(std::string(docs::admin::kInstanceName)));
}

void sysCheckRoleRouterInit(RouterGroup& r, const JwtMiddleware& auth, const Mounting& with) {
  auto wss = r.Group("", auth.MiddlewareFunc);
  wss.GET("/ws/:id/:channel", WsIdentityCheck(), platform::websocket::WsClient(with.hub));
  wss.GET("/wslogout/:id/:channel", WsIdentityCheck(), platform::websocket::UnWsClient(with.hub));

  auto v1 = r.Group("/api/v1");
  v1.POST("/login", auth.LoginHandler);
  v1.GET("/refresh_token", auth.RefreshHandler);
  registerBaseRouter(v1, auth, with.runtime);
}

void registerBaseRouter(RouterGroup& v1, const JwtMiddleware& auth, common::global::Runtime& runtime) {
  auto g = v1.Group("", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  g.GET("/roleMenuTreeselect/:roleId",
        Handler("SysMenu.GetMenuTreeSelect", [](Context& c) { app::admin::apis::SysMenu{}.GetMenuTreeSelect(c); }));
  g.GET("/roleDeptTreeselect/:roleId", Handler("SysDept.GetDeptTreeRoleSelect", [](Context& c) {
          app::admin::apis::SysDept{}.GetDeptTreeRoleSelect(c);
        }));
  g.POST("/logout", Handler("LogOut", [&runtime](Context& c) { common::middleware::handler::LogOut(runtime, c); }));
}

}  // namespace app::admin::router
