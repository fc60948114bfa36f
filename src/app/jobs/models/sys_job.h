// The stored job: one row of "sys_job".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/models/models.h"
#include "platform/sql/executor.h"

namespace app::jobs::models {

namespace rec = platform::record;
namespace sql = platform::sql;

inline constexpr int kJobTypeHttp = 1;
inline constexpr int kJobTypeExec = 2;
inline constexpr int kJobStatusStopped = 1;
inline constexpr int kJobStatusEnabled = 2;

struct SysJob : common::models::Stored<SysJob>, common::models::ControlBy, common::models::ModelTime {
  int64_t JobId = 0;
  std::string JobName;
  std::string JobGroup;  // a free label, stored and searched only
  int64_t JobType = 0;   // kJobTypeHttp or kJobTypeExec
  std::string CronExpression;
  std::string InvokeTarget;   // the URL of an HTTP job, the job function of an exec job
  std::string Args;           // handed to the job function of an exec job
  int64_t MisfirePolicy = 0;  // stored only
  int64_t Concurrent = 0;     // stored only: runs of one entry may overlap whatever it holds
  int64_t Status = 0;         // kJobStatusEnabled rows are scheduled at start
  int64_t EntryId = 0;        // the job's entry in the running scheduler; 0: none
  std::string DataScope;      // not stored

  static constexpr std::string_view kTable = "sys_job";

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysJob, JobId, {.flags = rec::kKey | rec::kAutoIncrement}),
                 BRANDEL_FIELD(SysJob, JobName), BRANDEL_FIELD(SysJob, JobGroup), BRANDEL_FIELD(SysJob, JobType),
                 BRANDEL_FIELD(SysJob, CronExpression), BRANDEL_FIELD(SysJob, InvokeTarget),
                 BRANDEL_FIELD(SysJob, Args), BRANDEL_FIELD(SysJob, MisfirePolicy), BRANDEL_FIELD(SysJob, Concurrent),
                 BRANDEL_FIELD(SysJob, Status), BRANDEL_FIELD(SysJob, EntryId, {.json = "entry_id"})},
      ControlBy::kFields, ModelTime::kFields, std::tuple{BRANDEL_FIELD(SysJob, DataScope, {.flags = rec::kNoColumn})});

  // Every enabled row not marked deleted, in the database's order.
  sql::Result<void> GetList(sql::Executor& db, std::vector<SysJob>& list) const;
  // Sets entry_id to 0 wherever it is above 0: rows marked deleted too, and
  // updated_at stays as it is.
  sql::Result<void> RemoveAllEntryID(sql::Executor& db) const;
  // Writes this record's non-zero fields and the update time into the live
  // row `job_id`.
  sql::Result<void> Update(sql::Executor& db, int64_t job_id) const;
};

// Sets entry_id to 0 on every row (deleted ones too) holding `entry_id`,
// updated_at left as it is.
sql::Result<void> ClearEntryId(sql::Executor& db, int64_t entry_id);

}  // namespace app::jobs::models
