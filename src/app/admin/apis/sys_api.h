// The handlers of the API registry area ("/sys-api"): list, get and update;
// rows are made by the registry refresh, never through the API.
#pragma once

#include "app/admin/models/sys_api.h"
#include "app/admin/service/dto/sys_api.h"
#include "app/admin/service/sys_api.h"
#include "common/actions/permission.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysApi {
  using Model = models::SysApi;
  using PageReq = service::dto::SysApiGetPageReq;
  using Service = service::SysApi;
  static constexpr std::string_view kName = "SysApi";
  static constexpr common::api::Messages kMessages{.get = common::api::Fixed("查询失败"),
                                                   .update = common::api::Fixed("更新失败")};

  // The caller's data scope on "sys_api" (the routes load none, so it
  // filters nothing unless a loader is put before them).
  static std::vector<platform::sql::Scope> Scopes(platform::http::Context& c) {
    return {common::actions::Permission("sys_api", common::actions::GetPermissionFromContext(c))};
  }

  // PUT "/:id": the body's texts over the row of the path's id.
  static void Update(platform::http::Context& c);
};

}  // namespace app::admin::apis
