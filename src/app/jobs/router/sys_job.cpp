#include "app/jobs/apis/sys_job.h"

#include "app/jobs/models/sys_job.h"
#include "app/jobs/router/router.h"
#include "app/jobs/service/dto/sys_job.h"
#include "common/actions/actions.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::jobs::router {

namespace actions = common::actions;
using platform::http::Handler;

void registerSysJobRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  auto r = v1.Group("/sysjob", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  r.GET("", actions::PermissionAction(),
        actions::IndexAction(models::SysJob{}, dto::SysJobSearch{}, actions::ListOf<models::SysJob>));
  r.GET("/:id", actions::PermissionAction(), actions::ViewAction(dto::SysJobById{}, actions::ViewOf<dto::SysJobItem>));
  r.POST("", actions::CreateAction(dto::SysJobControl{}));
  r.PUT("", actions::PermissionAction(), actions::UpdateAction(dto::SysJobControl{}));
  r.DELETE("", actions::PermissionAction(), actions::DeleteAction(dto::SysJobById{}));

  // Start and remove act on any stored job, so they take the role check too.
  auto job = v1.Group("", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  job.GET("/job/remove/:id", Handler("SysJob.RemoveJobForService", apis::SysJob::RemoveJobForService));
  job.GET("/job/start/:id", Handler("SysJob.StartJobForService", apis::SysJob::StartJobForService));
}

}  // namespace app::jobs::router
