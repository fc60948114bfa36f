/*
 * Mounts the daily business report under "/business". The function takes no game state; Method
 * turns the member function into a route handler.
 */
#include "app/admin/apis/sys_business.h"

#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The daily business reports (handlers of SysBusiness).
void registerBusinessStatics(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysBusiness;
  // The data-permission loader comes last, after the token check and the role check.
  auto g = v1.Group("/business", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listDailyReport", common::api::Method<&SysBusiness::ListDailyReport>("SysBusiness.ListDailyReport"));
}

}  // namespace app::admin::router
