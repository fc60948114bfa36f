// The request records of the job API.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "app/jobs/models/sys_job.h"
#include "common/dto/requests.h"

namespace app::jobs::dto {

namespace rec = platform::record;
using common::dto::BindResult;

// The query of the list route.
struct SysJobSearch {
  static constexpr std::string_view kTable = models::SysJob::kTable;
  common::dto::Pagination Pagination;
  int64_t JobId = 0;
  std::string JobName;
  std::string JobGroup;
  std::string CronExpression;
  std::string InvokeTarget;
  int64_t Status = 0;

  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysJobSearch, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysJobSearch, JobId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysJobSearch, JobName, {.search = "type:icontains"}),
      BRANDEL_FIELD(SysJobSearch, JobGroup, {.search = "type:exact"}),
      BRANDEL_FIELD(SysJobSearch, CronExpression, {.search = "type:exact"}),
      BRANDEL_FIELD(SysJobSearch, InvokeTarget, {.search = "type:exact"}),
      BRANDEL_FIELD(SysJobSearch, Status, {.search = "type:exact"}),
  };

  // By content type (query parameters for a GET); a failure is logged as
  // "Bind error: %s".
  BindResult Bind(platform::http::Context& c) { return common::dto::BindRequest(c, *this); }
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
      BRANDEL_FIELD(SysJobFields, JobId),          BRANDEL_FIELD(SysJobFields, JobName),
      BRANDEL_FIELD(SysJobFields, JobGroup),       BRANDEL_FIELD(SysJobFields, JobType),
      BRANDEL_FIELD(SysJobFields, CronExpression), BRANDEL_FIELD(SysJobFields, InvokeTarget),
      BRANDEL_FIELD(SysJobFields, Args),           BRANDEL_FIELD(SysJobFields, MisfirePolicy),
      BRANDEL_FIELD(SysJobFields, Concurrent),     BRANDEL_FIELD(SysJobFields, Status),
      BRANDEL_FIELD(SysJobFields, EntryId),
  };
};

// The body of the create and update routes, and the caller as creator or
// changer.
struct SysJobControl : SysJobFields, common::models::ControlBy {
  // The body's fields alone, by content type.
  BindResult Bind(platform::http::Context& c);
  // The row to store. The entry id is the job core's alone to write: the
  // body's "entryId" is read but never stored, or a later removal would
  // stop whatever entry it names.
  void Generate(models::SysJob& job) const;
  int64_t GetId() const { return JobId; }
};

// The id request of the view and delete routes.
struct SysJobById : common::dto::ObjectById {};

// The answer of the view route: the row under the body's keys ("entryId").
struct SysJobItem : SysJobFields {};

}  // namespace app::jobs::dto
