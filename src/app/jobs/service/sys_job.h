// Starting and removing stored jobs in the running scheduler of a host.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "app/jobs/jobs.h"
#include "app/jobs/service/dto/sys_job.h"
#include "common/dto/requests.h"
#include "common/service/service.h"
#include "platform/cron/scheduler.h"

namespace app::jobs::service {

// The texts a start or removal ends with.
inline constexpr std::string_view kJobStopped = "当前Job是关闭状态不能被启动，请先启用。";
inline constexpr std::string_view kRemoveTimedOut = "操作超时！";

// How long a removal is waited for before the answer goes out without it.
inline constexpr std::chrono::seconds kRemoveWait{1};

// The request's database and logger (the service base), the scheduler of
// the request's host, and the job state the jobs it starts run with.
class SysJob : public common::service::Service {
 public:
  using Service::Service;

  std::shared_ptr<platform::cron::Scheduler> Cron;
  const State* Jobs = nullptr;
  // Set by the service: the answer's message.
  std::string Msg;

  // How an entry is removed (the job core's Remove; tests hold it).
  std::function<std::future<bool>(std::shared_ptr<platform::cron::Scheduler>, int64_t)> remove = jobs::Remove;

  // The steps on the stored rows run within `scope` (the caller's data
  // scope); only the create's row is the caller's own.
  //
  // A page of the rows the search matches, and the count of all (finding no
  // rows is an empty page).
  common::service::Result<common::service::Page<models::SysJob>> GetPage(dto::SysJobSearch& search,
                                                                         const platform::sql::Scope& scope) const;
  // The row `id`; a missing one and one outside the scope are both refused
  // as not found.
  common::service::Result<dto::SysJobItem> Get(const common::dto::IdOrIds& id, const platform::sql::Scope& scope) const;
  // Stores the request as a new row; answers its key.
  common::service::Result<int64_t> Insert(const dto::SysJobControl& req) const;
  // Writes the request's non-zero fields into its row; answers its key. No
  // matched row is refused.
  common::service::Result<int64_t> Update(const dto::SysJobControl& req, const platform::sql::Scope& scope) const;

  // Removes the row's entry from the scheduler and clears the rows that
  // name it. A removal slower than kRemoveWait leaves the rows as they are
  // and sets Msg to kRemoveTimedOut.
  common::service::Result<> RemoveJob(const common::dto::GeneralDelDto& c);

  // Adds the row's job to the scheduler and stores the new entry id. A job
  // already scheduled has its old entry removed once the new one is
  // stored, so a row never leaves an entry behind that no call can reach.
  common::service::Result<> StartJob(const common::dto::GeneralGetDto& c);

  // Marks the live rows of `ids` within the scope deleted and takes
  // their entries out of the scheduler, so that a deleted job stops running
  // (no route could reach its entry once the row is gone); answers how many
  // rows were marked. A long list is read and deleted in batches.
  common::service::Result<int64_t> DeleteJobs(const common::dto::IdOrIds& ids, const platform::sql::Scope& scope);

 private:
  // StartJob's work on the read row, under the start lock.
  common::service::Result<> start(models::SysJob& row, int64_t job_id) const;
};

}  // namespace app::jobs::service
