#include "app/jobs/apis/sys_job.h"

#include <memory>
#include <string>

#include "app/jobs/service/sys_job.h"
#include "common/dto/requests.h"
#include "common/global/runtime.h"
#include "common/middleware/middleware.h"
#include "platform/http/bind.h"
#include "platform/http/response.h"

namespace app::jobs::apis {

namespace response = platform::http::response;

namespace {

std::shared_ptr<platform::sql::Database> request_db(const platform::http::Context& c) {
  const auto* db = c.Get<std::shared_ptr<platform::sql::Database>>(common::middleware::kDbKey);
  return db ? *db : nullptr;
}

// The service for a request with a console database, a path id that binds
// into `req` and a scheduler for its host; null (after answering) otherwise.
template <class Req>
std::unique_ptr<service::SysJob> prepare(platform::http::Context& c, Req& req,
                                         void (*bind_failed)(const platform::http::Context&, const std::string&)) {
  auto db = request_db(c);
  if (!db) {
    c.Log().Error("db connect not exist");
    response::Error(c, 500, kNoDatabase);
    return nullptr;
  }
  // The id comes from the path alone; a body is neither needed nor read.
  if (auto r = platform::http::bind::FromPath(c, req); !r) {
    bind_failed(c, r.error());
    response::Error(c, 422, "参数验证失败");
    return nullptr;
  }
  auto cron = common::global::Runtime::Instance().GetCrontabKey(std::string(c.Host()));
  if (!cron) {
    c.Log().Error("no job scheduler for host " + std::string(c.Host()));
    response::Error(c, 500, kNoScheduler);
    return nullptr;
  }
  auto s = std::make_unique<service::SysJob>();
  s->Orm = std::move(db);
  s->Log = c.Log();
  s->Cron = std::move(cron);
  return s;
}

}  // namespace

void SysJob::RemoveJobForService(platform::http::Context& c) {
  common::dto::GeneralDelDto req;
  auto s = prepare(c, req, [](const platform::http::Context& c, const std::string& e) { c.Log().Error(e); });
  if (!s) return;
  if (auto r = s->RemoveJob(req); !r) {
    c.Log().Error("RemoveJob error, " + r.error());
    return response::Error(c, 500, r.error());
  }
  response::OK(c, nullptr, s->Msg);
}

void SysJob::StartJobForService(platform::http::Context& c) {
  common::dto::GeneralGetDto req;
  auto s = prepare(c, req, [](const platform::http::Context& c, const std::string& e) {
    c.Log().Warn("参数验证错误, error: " + e);
  });
  if (!s) return;
  if (auto r = s->StartJob(req); !r) {
    c.Log().Error("GetCrontabKey error, " + r.error());
    return response::Error(c, 500, r.error());
  }
  response::OK(c, nullptr, "");
}

}  // namespace app::jobs::apis
