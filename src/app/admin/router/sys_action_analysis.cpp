/*
 * Mounts the two action funnel queries under "/sys-action-analysis". GameMethod keeps a reference
 * to the game state and, on each request, calls actions() to build the record that the chosen
 * method runs on.
 */
#include "app/admin/apis/sys_action_analysis.h"

#include "app/admin/router/game_handlers.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

namespace {
apis::SysActionAnalysis actions(game::State& s) {
  // One DatabasesOf call yields both databases: the analysis service reads statics, the channel
  // lookup global.
  const auto dbs = game::DatabasesOf(s);
  return {game::areas::ActionAnalysisService(dbs.statics), game::dao::channelDao(dbs.global)};
}
}  // namespace

// The action funnel (handlers of SysActionAnalysis).
void registerActionAnalysis(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysActionAnalysis;
  auto g = v1.Group("/sys-action-analysis", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  // `actions` is passed, not called: the databases are taken from the state when a request
  // arrives, not at mounting.
  g.GET("/listActionCount",
        GameMethod<&SysActionAnalysis::ListActionCount>("SysActionAnalysis.ListActionCount", state, actions));
  g.GET("/getUserAction",
        GameMethod<&SysActionAnalysis::GetUserAction>("SysActionAnalysis.GetUserAction", state, actions));
}

}  // namespace app::admin::router
