#include "app/admin/game/apis/business_reports.h"

#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {
apis::SysBusiness business(game::State& s) {
  const auto dbs = game::DatabasesOf(s);
  return {game::areas::BusinessService(dbs.statics, game::areas::Channels(dbs.global))};
}
}  // namespace

// The daily business reports (handlers of SysBusiness).
void registerBusinessStatics(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using apis::SysBusiness;
  auto g = v1.Group("/business", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listDailyReport",
        Handler("SysBusiness.ListDailyReport", [&state](Context& c) { business(state).ListDailyReport(c); }));
}

}  // namespace app::admin::game::router
