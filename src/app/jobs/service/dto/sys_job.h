// The request records of the job API.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <tuple>

#include "app/jobs/models/sys_job.h"
#include "common/dto/requests.h"

namespace app::jobs::dto {

namespace rec = platform::record;
using common::dto::BindResult;
using common::dto::IdOrIds;

// The query of the list route.
struct SysJobSearch : common::dto::IndexOf<SysJobSearch> {
  common::dto::Pagination Pagination;
  int64_t JobId = 0;
  std::string JobName;
  std::string JobGroup;
  std::string CronExpression;
  std::string InvokeTarget;
  int64_t Status = 0;

  static constexpr auto kFields = std::tuple{
      rec::field(&SysJobSearch::Pagination, "Pagination", {.search = "-", .flags = rec::kEmbedded}),
      rec::field(&SysJobSearch::JobId, "JobId", {.json = "jobId", .search = "type:exact;column:job_id;table:sys_job"}),
      rec::field(&SysJobSearch::JobName, "JobName",
                 {.json = "jobName", .search = "type:icontains;column:job_name;table:sys_job"}),
      rec::field(&SysJobSearch::JobGroup, "JobGroup",
                 {.json = "jobGroup", .search = "type:exact;column:job_group;table:sys_job"}),
      rec::field(&SysJobSearch::CronExpression, "CronExpression",
                 {.json = "cronExpression", .search = "type:exact;column:cron_expression;table:sys_job"}),
      rec::field(&SysJobSearch::InvokeTarget, "InvokeTarget",
                 {.json = "invokeTarget", .search = "type:exact;column:invoke_target;table:sys_job"}),
      rec::field(&SysJobSearch::Status, "Status",
                 {.json = "status", .search = "type:exact;column:status;table:sys_job"}),
  };
};

// The fields a job row shows and an operator sends.
struct SysJobFields {
  int64_t JobId = 0;
  std::string JobName;
  std::string JobGroup;
  int64_t JobType = 0;
  std::string CronExpression;
  std::string InvokeTarget;
  std::string Args;
  int64_t MisfirePolicy = 0;
  int64_t Concurrent = 0;
  int64_t Status = 0;
  int64_t EntryId = 0;

  static constexpr auto kFields = std::tuple{
      rec::field(&SysJobFields::JobId, "JobId", {.json = "jobId"}),
      rec::field(&SysJobFields::JobName, "JobName", {.json = "jobName"}),
      rec::field(&SysJobFields::JobGroup, "JobGroup", {.json = "jobGroup"}),
      rec::field(&SysJobFields::JobType, "JobType", {.json = "jobType"}),
      rec::field(&SysJobFields::CronExpression, "CronExpression", {.json = "cronExpression"}),
      rec::field(&SysJobFields::InvokeTarget, "InvokeTarget", {.json = "invokeTarget"}),
      rec::field(&SysJobFields::Args, "Args", {.json = "args"}),
      rec::field(&SysJobFields::MisfirePolicy, "MisfirePolicy", {.json = "misfirePolicy"}),
      rec::field(&SysJobFields::Concurrent, "Concurrent", {.json = "concurrent"}),
      rec::field(&SysJobFields::Status, "Status", {.json = "status"}),
      rec::field(&SysJobFields::EntryId, "EntryId", {.json = "entryId"}),
  };
};

// The body of the create and update routes.
struct SysJobControl : common::dto::Control, SysJobFields {
  BindResult Bind(platform::http::Context& c) override;
  std::unique_ptr<common::dto::Control> Generate() const override;
  // The row to store. The entry id is the job core's alone to write: the
  // body's "entryId" is read but never stored, or a later removal would
  // stop whatever entry it names.
  std::expected<std::unique_ptr<common::models::ActiveRecord>, std::string> GenerateM() const override;
  IdOrIds GetId() override { return JobId; }
};

// The id record of the view and delete routes.
struct SysJobById : common::dto::Control, common::dto::ObjectById {
  BindResult Bind(platform::http::Context& c) override { return ObjectById::Bind(c); }
  std::unique_ptr<common::dto::Control> Generate() const override;
  std::expected<std::unique_ptr<common::models::ActiveRecord>, std::string> GenerateM() const override;
  IdOrIds GetId() override { return ObjectById::GetId(); }
};

// The answer of the view route: the row under the body's keys ("entryId").
struct SysJobItem : SysJobFields {};

}  // namespace app::jobs::dto
