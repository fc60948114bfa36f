/*
 * Binds five GET routes under one group to two short-lived API objects. Each request looks up the
 * current game state, builds a statics service over that state's statics store, wraps it in the
 * API object, and lets that object answer. Nothing built for a request is kept for the next one.
 */
#include "app/admin/apis/login_statics.h"
#include "app/admin/apis/user_actions.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/state/state.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::LoginFigures login_figures(game::State& s) { return {game::areas::StaticsService(game::dao::StaticsOf(s))}; }
apis::UserActions user_actions(game::State& s) { return {game::areas::StaticsService(game::dao::StaticsOf(s))}; }
}  // namespace

// The DAU, retention and user-action statistics; the handler names are the
// ones the console's API records and operation log know.
void registerSysStatics(RouterGroup& v1, const JwtMiddleware& auth) {
  using namespace apis;
  // The three middlewares are shared by every route below: the token check comes first, then the
  // role check, then the data-permission step.
  auto g = v1.Group("/sys-statics", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  // The state is fetched inside the lambda, so it is looked up when a request arrives and not when
  // the route is registered.
  g.GET("/dau", Handler("SysStatics.GetDau", [](Context& c) { login_figures(game::Current()).GetDau(c); }));
  g.GET("/rention", Handler("SysStatics.GetRention", [](Context& c) { login_figures(game::Current()).GetRention(c); }));
  g.GET("/listUserAction",
        Handler("SysStatics.GetUserAction", [](Context& c) { user_actions(game::Current()).GetUserAction(c); }));
  g.GET("/listUserActionStatics", Handler("SysStatics.GetUserActionStatics",
                                          [](Context& c) { user_actions(game::Current()).GetUserActionStatics(c); }));
}

}  // namespace app::admin::router
