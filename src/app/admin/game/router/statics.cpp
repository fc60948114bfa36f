#include "app/admin/game/apis/login_statics.h"
#include "app/admin/game/apis/user_actions.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::LoginFigures login_figures(game::State& s) { return {game::areas::StaticsService(game::StaticsOf(s))}; }
apis::UserActions user_actions(game::State& s) { return {game::areas::StaticsService(game::StaticsOf(s))}; }
}  // namespace

// The DAU, retention and user-action statistics; the handler names are the
// ones the console's API records and operation log know.
void registerSysStatics(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using namespace apis;
  auto g = v1.Group("/sys-statics", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/dau", Handler("SysStatics.GetDau", [&state](Context& c) { login_figures(state).GetDau(c); }));
  g.GET("/rention", Handler("SysStatics.GetRention", [&state](Context& c) { login_figures(state).GetRention(c); }));
  g.GET("/listUserAction",
        Handler("SysStatics.GetUserAction", [&state](Context& c) { user_actions(state).GetUserAction(c); }));
  g.GET("/listUserActionStatics", Handler("SysStatics.GetUserActionStatics",
                                          [&state](Context& c) { user_actions(state).GetUserActionStatics(c); }));
}

}  // namespace app::admin::game::router
