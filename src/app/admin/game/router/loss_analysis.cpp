/*
 * Mounts one GET route under /sys-loss-analysis, answered by a shared handler record that holds a
 * factory, not a service: each call of the factory builds a LossService over the statistics
 * database of the state.
 */
#include "app/admin/game/apis/loss_analysis.h"

#include <memory>

#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The loss tables (handler of SysLossAnalysis).
void registerLossAnalysis(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::SysLossAnalysis;
  // The factory keeps a reference to the state, which must therefore outlive the mounted route.
  const auto loss = std::make_shared<const SysLossAnalysis>(
      SysLossAnalysis{[&state] { return areas::LossService(StaticsOf(state)); }});
  auto g = v1.Group("/sys-loss-analysis", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listLossData", HandlerOf("SysLossAnalysis.ListLossData", loss, &SysLossAnalysis::ListLossData));
}

}  // namespace app::admin::game::router
