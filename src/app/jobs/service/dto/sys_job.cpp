#include "app/jobs/service/dto/sys_job.h"

namespace app::jobs::dto {

BindResult SysJobControl::Bind(platform::http::Context& c) {
  return platform::http::bind::Bind(c, static_cast<SysJobFields&>(*this));
}

std::unique_ptr<common::dto::Control> SysJobControl::Generate() const { return std::make_unique<SysJobControl>(*this); }

std::expected<std::unique_ptr<common::models::ActiveRecord>, std::string> SysJobControl::GenerateM() const {
  auto m = std::make_unique<models::SysJob>();
  m->JobId = JobId;
  m->JobName = JobName;
  m->JobGroup = JobGroup;
  m->JobType = JobType;
  m->CronExpression = CronExpression;
  m->InvokeTarget = InvokeTarget;
  m->Args = Args;
  m->MisfirePolicy = MisfirePolicy;
  m->Concurrent = Concurrent;
  m->Status = Status;
  return m;
}

std::unique_ptr<common::dto::Control> SysJobById::Generate() const { return std::make_unique<SysJobById>(*this); }

std::expected<std::unique_ptr<common::models::ActiveRecord>, std::string> SysJobById::GenerateM() const {
  return std::make_unique<models::SysJob>();
}

}  // namespace app::jobs::dto
