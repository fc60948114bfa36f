// The handlers of the API registry area ("/sys-api"): list, get and update;
// rows are made by the registry refresh, never through the API.
#pragma once

#include "app/admin/models/sys_api.h"
#include "app/admin/service/dto/sys_api.h"
#include "app/admin/service/sys_api.h"
#include "common/actions/permission.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysApi : common::api::StoredArea<SysApi, models::SysApi, service::SysApi> {
  using PageReq = service::dto::SysApiGetPageReq;
  using UpdateReq = service::dto::SysApiUpdateReq;
  // The caller's data scope on the API table (the routes load none, so it
  // filters nothing unless a loader is put before them).
  static std::vector<platform::sql::Scope> Scopes(platform::http::Context& c) {
    return {common::actions::Permission(models::SysApi{}.TableName(), common::actions::GetPermissionFromContext(c))};
  }
  static constexpr common::api::Options kOptions{.name = "SysApi",
                                                 .routes = common::api::kGetPage | common::api::kGet,
                                                 .scopes = Scopes,
                                                 .messages = {.get = Answer::Fixed("查询失败")}};

  // PUT "/sys-api/:id": the body's texts over the row of the path's id
  // (which wins over an "id" in the body); no data scope applies.
  static void Update(platform::http::Context& c) {
    common::api::Serve(c, common::api::kChanging<UpdateReq>, Answer::Fixed("更新失败"), "更新成功",
                       [](Api& e, UpdateReq& req) {
                         return service::SysApi(e.Db(), e.Log()).Update(req).transform([&] { return req.Id; });
                       });
  }
};

}  // namespace app::admin::apis
