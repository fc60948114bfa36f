// The handlers of the login log area ("/sys-login-log"): list, get and
// delete; rows are written by the login-log consumer alone.
#pragma once

#include "app/admin/models/sys_login_log.h"
#include "app/admin/service/dto/sys_login_log.h"
#include "app/admin/service/sys_login_log.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysLoginLog : common::api::StoredArea<SysLoginLog, models::SysLoginLog, service::SysLoginLog> {
  using PageReq = service::dto::SysLoginLogGetPageReq;
  static constexpr common::api::Options kOptions{
      .name = "SysLoginLog",
      .routes = common::api::kGetPage | common::api::kGet | common::api::kDelete,
      .messages = {.get = Answer::Fixed("查询失败"), .remove = Answer::Fixed("删除失败")}};
};

}  // namespace app::admin::apis
