// Starting and removing stored jobs in the running scheduler of a host.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "app/jobs/jobs.h"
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

  // Removes the row's entry from the scheduler and clears the rows that
  // name it. A removal slower than kRemoveWait leaves the rows as they are
  // and sets Msg to kRemoveTimedOut.
  common::service::Result<> RemoveJob(const common::dto::GeneralDelDto& c);

  // Adds the row's job to the scheduler and stores the new entry id. A job
  // already scheduled has its old entry removed once the new one is
  // stored, so a row never leaves an entry behind that no call can reach.
  common::service::Result<> StartJob(const common::dto::GeneralGetDto& c);

  // Marks the live rows of `ids` that `scope` selects deleted and takes
  // their entries out of the scheduler, so that a deleted job stops running
  // (no route could reach its entry once the row is gone); answers how many
  // rows were marked. A long list is read and deleted in batches.
  common::service::Result<int64_t> DeleteJobs(const platform::sql::Query& scope, const common::dto::IdOrIds& ids);
};

}  // namespace app::jobs::service
