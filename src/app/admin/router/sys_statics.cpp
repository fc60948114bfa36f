#include "app/admin/apis/login_statics.h"
#include "app/admin/apis/user_actions.h"
#include "app/admin/router/game_handlers.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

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
  g.GET("/dau", GameMethod<&LoginFigures::GetDau>("SysStatics.GetDau", state, login_figures));
  g.GET("/rention", GameMethod<&LoginFigures::GetRention>("SysStatics.GetRention", state, login_figures));
  g.GET("/listUserAction", GameMethod<&UserActions::GetUserAction>("SysStatics.GetUserAction", state, user_actions));
  g.GET("/listUserActionStatics",
        GameMethod<&UserActions::GetUserActionStatics>("SysStatics.GetUserActionStatics", state, user_actions));
}

}  // namespace app::admin::router
