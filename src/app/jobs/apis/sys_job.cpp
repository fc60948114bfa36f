#include "app/jobs/apis/sys_job.h"

#include <optional>
#include <string>

#include "app/jobs/service/sys_job.h"
#include "common/api/api.h"
#include "common/dto/requests.h"
#include "common/global/runtime.h"

namespace app::jobs::apis {

namespace {

using common::api::Api;
using common::api::From;

// The service for a request with a console database (else code 500), a
// path id that binds into `req` (else code 422) and a scheduler for its
// host (else code 500, and nothing is touched); nullopt after answering.
template <class Req>
std::optional<service::SysJob> prepare(Api& e, Req& req, void (*bind_failed)(const Api&, const std::string&)) {
  if (e.Failed()) return std::nullopt;
  // The id comes from the path alone; a body is neither needed nor read.
  if (e.Bind(req, {From::kPath}).HasErrors()) {
    bind_failed(e, e.ErrorText());
    e.Error(422, "参数验证失败");
    return std::nullopt;
  }
  const std::string host(e.Context().Host());
  auto cron = common::global::Runtime::Instance().GetCrontabKey(host);
  if (!cron) {
    e.Log().Error("no job scheduler for host " + host);
    e.Error(500, kNoScheduler);
    return std::nullopt;
  }
  service::SysJob s(e.Db(), e.Log());
  s.Cron = std::move(cron);
  return s;
}

}  // namespace

void SysJob::RemoveJobForService(platform::http::Context& c) {
  Api e(c);
  common::dto::GeneralDelDto req;
  auto s = prepare(e, req, [](const Api& e, const std::string& error) { e.Log().Error(error); });
  if (!s) return;
  if (auto r = s->RemoveJob(req); !r) {
    e.Log().Error("RemoveJob error, " + r.error());
    return e.Error(500, r.error());
  }
  e.OK(nullptr, s->Msg);
}

void SysJob::StartJobForService(platform::http::Context& c) {
  Api e(c);
  common::dto::GeneralGetDto req;
  auto s =
      prepare(e, req, [](const Api& e, const std::string& error) { e.Log().Warn("参数验证错误, error: " + error); });
  if (!s) return;
  if (auto r = s->StartJob(req); !r) {
    e.Log().Error("GetCrontabKey error, " + r.error());
    return e.Error(500, r.error());
  }
  e.OK(nullptr, "");
}

}  // namespace app::jobs::apis
