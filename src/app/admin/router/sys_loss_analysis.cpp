/*
 * Mounts the loss table query under "/sys-loss-analysis". Like the business report, it takes no
 * game state and leaves building the handler to Method.
 */
#include "app/admin/apis/sys_loss_analysis.h"

#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The loss tables (handler of SysLossAnalysis).
void registerLossAnalysis(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysLossAnalysis;
  using common::api::Method;
  // A further loss query added to this group gets the same three wrappers.
  auto g = v1.Group("/sys-loss-analysis", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listLossData", Method<&SysLossAnalysis::ListLossData>("SysLossAnalysis.ListLossData"));
}

}  // namespace app::admin::router
