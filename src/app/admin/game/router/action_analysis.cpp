#include "app/admin/game/apis/action_analysis.h"

#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::SysActionAnalysis actions(game::State& s) {
  const auto dbs = game::DatabasesOf(s);
  return {game::areas::ActionAnalysisService(dbs.statics, game::areas::Channels(dbs.global))};
}
}  // namespace

// The action funnel (handlers of SysActionAnalysis).
void registerActionAnalysis(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysActionAnalysis;
  auto g = v1.Group("/sys-action-analysis", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listActionCount",
        Handler("SysActionAnalysis.ListActionCount", [&state](Context& c) { actions(state).ListActionCount(c); }));
  g.GET("/getUserAction",
        Handler("SysActionAnalysis.GetUserAction", [&state](Context& c) { actions(state).GetUserAction(c); }));
}

}  // namespace app::admin::game::router
