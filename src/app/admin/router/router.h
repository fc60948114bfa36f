// The administration route tree: the frame routes of the whole service
// (welcome page, "/info", static files, the API-documentation viewer, the
// websocket routes, login, token refresh, logout and the role's tree
// selections) and the console areas' registration functions, mounted with
// the state start-up hands it.
#pragma once

#include "app/admin/game/router/router.h"
#include "common/route_tree/route_tree.h"
#include "platform/websocket/hub.h"

namespace app::admin::router {

using common::middleware::JwtMiddleware;
using platform::http::Engine;
using platform::http::RouterGroup;

// What the administration tree mounts with.
struct Mounting {
  common::global::Runtime& runtime;
  game::State& game;
  platform::websocket::Hub& hub;
};

// Behind the token, one function per area, console and game areas
// (game/router/router.h) in one fixed order (game_log .. sys_user_data);
// nothing without it; the game areas bound to `game`. An area the code
// generator wrote goes at the end of the list.
common::route_tree::Tree Routes(game::State& game);

// Mounts the tree on the runtime's engine (the last tree start-up mounts).
void InitRouter(const Mounting& with);

// The frame routes, in this order, on a root group that InitSysRouter
// makes and returns. The development routes are mounted in every mode and
// exist only while the mode of the runtime's settings in force is not "prod".
RouterGroup InitSysRouter(Engine& r, const JwtMiddleware& auth, const Mounting& with);
// The hub's loops, GET "/" (absent while the mode is "prod") and GET "/info".
void sysBaseRouter(RouterGroup& r, const Mounting& with);
// "/static" and (absent while the mode is "prod") "/form-generator", GET and HEAD.
void sysStaticFileRouter(RouterGroup& r, const Mounting& with);
// GET "/swagger/admin/*any" (absent while the mode is "prod").
void sysSwaggerRouter(RouterGroup& r, const Mounting& with);
// The websocket routes (of the hub) behind the token check; POST
// "/api/v1/login" and GET "/api/v1/refresh_token" without wrappers; then
// registerBaseRouter.
void sysCheckRoleRouterInit(RouterGroup& r, const JwtMiddleware& auth, const Mounting& with);
// Behind the token check and the role check: the role's menu and
// department tree selections and POST "/logout" (its record to `runtime`'s
// login log).
void registerBaseRouter(RouterGroup& v1, const JwtMiddleware& auth, common::global::Runtime& runtime);

// The console areas, each in the file named after it.
void registerSysApiRouter(RouterGroup& v1, const JwtMiddleware& auth);       // sys_api
void registerSysConfigRouter(RouterGroup& v1, const JwtMiddleware& auth);    // sys_config
void registerSysDeptRouter(RouterGroup& v1, const JwtMiddleware& auth);      // sys_dept
void registerDictRouter(RouterGroup& v1, const JwtMiddleware& auth);         // sys_dict
void registerSysLoginLogRouter(RouterGroup& v1, const JwtMiddleware& auth);  // sys_login_log
void registerSysMenuRouter(RouterGroup& v1, const JwtMiddleware& auth);      // sys_menu
void registerSysOperaLogRouter(RouterGroup& v1, const JwtMiddleware& auth);  // sys_opera_log
void registerSyPostRouter(RouterGroup& v1, const JwtMiddleware& auth);       // sys_post
void registerSysRoleRouter(RouterGroup& v1, const JwtMiddleware& auth);      // sys_role
void registerSysUserRouter(RouterGroup& v1, const JwtMiddleware& auth);      // sys_user

}  // namespace app::admin::router
