#include "app/admin/apis/sys_api.h"

#include "common/middleware/auth/claims.h"

namespace app::admin::apis {

using common::api::From;

void SysApi::Update(platform::http::Context& c) {
  common::api::Api e(c);
  service::dto::SysApiUpdateReq req;
  // The path's id wins over an "id" in the body.
  if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
  req.UpdateBy = common::middleware::GetUserId(c);
  Service s(e.Db(), e.Log());
  if (auto r = s.Update(req); !r) return kMessages.update.Answer(e, r.error());
  e.OK(req.Id, "更新成功");
}

}  // namespace app::admin::apis
