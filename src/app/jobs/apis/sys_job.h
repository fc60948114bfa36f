// The handlers of the job API: the stored jobs ("/sysjob"), and starting
// and removing them in the running scheduler of the request's host.
#pragma once

#include "app/jobs/jobs.h"
#include "app/jobs/models/sys_job.h"
#include "app/jobs/service/dto/sys_job.h"
#include "common/actions/permission.h"
#include "common/api/crud.h"

namespace app::jobs::apis {

// Answers when the request's host has no scheduler (none set up yet, or no
// console database under that host or "*").
inline constexpr std::string_view kNoScheduler = "当前主机没有运行中的任务调度器";

// The step, built at mount with the job state, that hands the state to the
// job routes' handlers of the request (under kJobStateKey).
inline constexpr std::string_view kJobStateKey = "jobState";
platform::http::Handler WithJobState(const State& state);

// Each route takes the request's console database (a missing one is
// answered as such) and binds its request itself (see the request's Bind);
// each step but the create's runs within the caller's data scope.
struct SysJob {
  // GET "/sysjob": a page of stored jobs.
  static void GetPage(platform::http::Context& c);
  // GET "/sysjob/:id": the row as a SysJobItem.
  static void Get(platform::http::Context& c);
  // POST "/sysjob": answers the new key.
  static void Insert(platform::http::Context& c);
  // PUT "/sysjob": the body's non-zero fields into its row; answers its key.
  static void Update(platform::http::Context& c);
  // DELETE "/sysjob": answers the key of an empty job record, 0; the rows'
  // entries leave the scheduler of the request's host.
  static void Delete(platform::http::Context& c);

  // GET "/job/remove/:id": code 200 with the service's message (if any).
  static void RemoveJobForService(platform::http::Context& c);
  // GET "/job/start/:id": code 200 without message or data.
  static void StartJobForService(platform::http::Context& c);
};

// The stored jobs' routes on `r`, in this order: GET "" (IndexAction), GET
// "/:id" (ViewAction), POST "" (CreateAction), PUT "" (UpdateAction),
// DELETE "" (DeleteAction); all but the create first load the caller's
// data scope (a create is the caller's own row).
void StoredJobRoutes(platform::http::RouterGroup& r);

}  // namespace app::jobs::apis
