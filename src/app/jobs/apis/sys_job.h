// The handlers that start and remove stored jobs in the running scheduler
// of the request's host.
#pragma once

#include "platform/http/context.h"

namespace app::jobs::apis {

// Answers when the request's host has no scheduler (none set up yet, or no
// console database under that host or "*").
inline constexpr std::string_view kNoScheduler = "当前主机没有运行中的任务调度器";

struct SysJob {
  // GET "/job/remove/:id": code 200 with the service's message (if any).
  static void RemoveJobForService(platform::http::Context& c);
  // GET "/job/start/:id": code 200 without message or data.
  static void StartJobForService(platform::http::Context& c);
};

}  // namespace app::jobs::apis
