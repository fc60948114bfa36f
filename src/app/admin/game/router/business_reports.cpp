/*
 * Mounts the daily business report as a single GET route behind the token, role and
 * data-permission middleware.
 */
#include "app/admin/game/apis/business_reports.h"

#include <memory>

#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The daily business reports (handlers of SysBusiness).
void registerBusinessStatics(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using apis::SysBusiness;
  // The record is shared as const, so a handler method bound to it must be const too. The service
  // is built inside the lambda, from the databases that state yields when it runs.
  const auto business = std::make_shared<const SysBusiness>(SysBusiness{[&state] {
    const auto dbs = DatabasesOf(state);
    return areas::BusinessService(dbs.statics, areas::Channels(dbs.global));
  }});
  auto g = v1.Group("/business", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listDailyReport", HandlerOf("SysBusiness.ListDailyReport", business, &SysBusiness::ListDailyReport));
}

}  // namespace app::admin::game::router
