#include "app/admin/apis/sys_action_analysis.h"

#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The action funnel (handlers of SysActionAnalysis).
void registerActionAnalysis(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysActionAnalysis;
  using common::api::Method;
  auto g = v1.Group("/sys-action-analysis", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listActionCount", Method<&SysActionAnalysis::ListActionCount>("SysActionAnalysis.ListActionCount"));
  g.GET("/getUserAction", Method<&SysActionAnalysis::GetUserAction>("SysActionAnalysis.GetUserAction"));
}

}  // namespace app::admin::router
