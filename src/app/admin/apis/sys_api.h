// The handlers of the API registry area ("/sys-api"): list, get and update;
// rows are made by the registry refresh, never through the API.
#pragma once

#include "app/admin/models/sys_api.h"
#include "app/admin/service/dto/sys_api.h"
#include "app/admin/service/sys_api.h"
#include "common/actions/permission.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysApi : common::api::StoredArea<SysApi, models::SysApi> {
  static constexpr unsigned kOwnSteps = common::api::kOwnService | common::api::kOwnScopes | common::api::kOwnUpdate;
  using PageReq = service::dto::SysApiGetPageReq;
  using UpdateReq = service::dto::SysApiUpdateReq;
  using Service = service::SysApi;
  static constexpr common::api::Options kOptions{
      .name = "SysApi",
      .routes = common::api::kGetPage | common::api::kGet | common::api::kUpdate,
      .messages = {.get = Answer::Fixed("查询失败"), .update = Answer::Fixed("更新失败")}};

  // The caller's data scope on "sys_api" (the routes load none, so it
  // filters nothing unless a loader is put before them).
  static std::vector<platform::sql::Scope> Scopes(platform::http::Context& c) {
    return {common::actions::Permission("sys_api", common::actions::GetPermissionFromContext(c))};
  }

  // The body's texts over the row of the path's id (which wins over an "id"
  // in the body); no data scope applies.
  static common::api::Result<int64_t> Update(common::api::Api& e, UpdateReq& req) {
    if (auto r = Service(e.Db(), e.Log()).Update(req); !r) return std::unexpected(r.error());
    return req.Id;
  }
};

}  // namespace app::admin::apis
