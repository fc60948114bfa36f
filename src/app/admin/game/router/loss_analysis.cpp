#include "app/admin/game/apis/loss_analysis.h"

#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::SysLossAnalysis loss(game::State& s) { return {game::areas::LossService(game::StaticsOf(s))}; }
}  // namespace

// The loss tables (handler of SysLossAnalysis).
void registerLossAnalysis(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysLossAnalysis;
  auto g = v1.Group("/sys-loss-analysis", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listLossData",
        Handler("SysLossAnalysis.ListLossData", [&state](Context& c) { loss(state).ListLossData(c); }));
}

}  // namespace app::admin::game::router
