/*
 * Turns a request into a storable row: Bind fills the fields, then Generate copies them across.
 */
#include "app/jobs/service/dto/sys_job.h"

namespace app::jobs::dto {

BindResult SysJobControl::Bind(platform::http::Context& c) {
  // Binding through the SysJobFields base keeps CreateBy and UpdateBy out of the body's reach.
  return platform::http::bind::Bind(c, static_cast<SysJobFields&>(*this));
}

void SysJobControl::Generate(models::SysJob& job) const {
  job.JobId = JobId;
  job.JobName = JobName;
  job.JobGroup = JobGroup;
  job.JobType = JobType;
  job.CronExpression = CronExpression;
  job.InvokeTarget = InvokeTarget;
  job.Args = Args;
  job.MisfirePolicy = MisfirePolicy;
  job.Concurrent = Concurrent;
  job.Status = Status;
  job.CreateBy = CreateBy;
  job.UpdateBy = UpdateBy;
}

}  // namespace app::jobs::dto
