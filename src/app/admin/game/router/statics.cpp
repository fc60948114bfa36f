/*
 * Mounts four GET routes under /sys-statics, two answered by the login figures and two by the user
 * actions. Each of the two handler records gets its own copy of one factory, which builds a
 * StaticsService over the statistics database whenever it is called.
 */
#include <memory>

#include "app/admin/game/apis/login_statics.h"
#include "app/admin/game/apis/user_actions.h"
#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The DAU, retention and user-action statistics; the handler names are the
// ones the console's API records and operation log know.
void registerSysStatics(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::LoginFigures;
  using apis::UserActions;
  // Captured by reference and copied into both records, so the state must outlive these routes.
  const auto statics = [&state] { return areas::StaticsService(StaticsOf(state)); };
  const auto logins = std::make_shared<const LoginFigures>(LoginFigures{statics});
  const auto actions = std::make_shared<const UserActions>(UserActions{statics});
  auto g = v1.Group("/sys-statics", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  // The prefix SysStatics is plain text and names no C++ type here, so renaming LoginFigures or
  // UserActions must leave these strings as they are.
  g.GET("/dau", HandlerOf("SysStatics.GetDau", logins, &LoginFigures::GetDau));
  g.GET("/rention", HandlerOf("SysStatics.GetRention", logins, &LoginFigures::GetRention));
  g.GET("/listUserAction", HandlerOf("SysStatics.GetUserAction", actions, &UserActions::GetUserAction));
  g.GET("/listUserActionStatics",
        HandlerOf("SysStatics.GetUserActionStatics", actions, &UserActions::GetUserActionStatics));
}

}  // namespace app::admin::game::router
