/*
 * Mounts the two GET routes of the action funnel under one group that checks the token, the role
 * and the data permission.
 */
#include "app/admin/game/apis/action_analysis.h"

#include <memory>

#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The action funnel (handlers of SysActionAnalysis).
void registerActionAnalysis(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::SysActionAnalysis;
  // The lambda keeps a reference to state, so state must outlive the routes that hold this record.
  const auto actions = std::make_shared<const SysActionAnalysis>(SysActionAnalysis{[&state] {
    // One look-up supplies both databases: the figures come from statics, the channels from
    // global.
    const auto dbs = DatabasesOf(state);
    return areas::ActionAnalysisService(dbs.statics, areas::Channels(dbs.global));
  }});
  auto g = v1.Group("/sys-action-analysis", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listActionCount",
        HandlerOf("SysActionAnalysis.ListActionCount", actions, &SysActionAnalysis::ListActionCount));
  g.GET("/getUserAction", HandlerOf("SysActionAnalysis.GetUserAction", actions, &SysActionAnalysis::GetUserAction));
}

}  // namespace app::admin::game::router
