#include "app/jobs/apis/sys_job.h"

#include "app/jobs/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::jobs::router {

using platform::http::Handler;

void registerSysJobRouter(RouterGroup& v1, const JwtMiddleware& auth, const State& state) {
  auto r = v1.Group("/sysjob", auth.MiddlewareFunc, common::middleware::AuthCheckRole(), apis::WithJobState(state));
  apis::StoredJobRoutes(r);

  // Start and remove act on any stored job, so they take the role check too.
  auto job = v1.Group("", auth.MiddlewareFunc, common::middleware::AuthCheckRole(), apis::WithJobState(state));
  job.GET("/job/remove/:id", Handler("SysJob.RemoveJobForService", apis::SysJob::RemoveJobForService));
  job.GET("/job/start/:id", Handler("SysJob.StartJobForService", apis::SysJob::StartJobForService));
}

}  // namespace app::jobs::router
