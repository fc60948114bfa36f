// The handlers of the operation log area ("/sys-opera-log"): list, get and
// delete; rows are written by the operation-log consumer alone.
#pragma once

#include "app/admin/models/sys_opera_log.h"
#include "app/admin/service/dto/sys_opera_log.h"
#include "app/admin/service/sys_opera_log.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysOperaLog : common::api::StoredArea<SysOperaLog, models::SysOperaLog, service::SysOperaLog> {
  using PageReq = service::dto::SysOperaLogGetPageReq;
  static constexpr common::api::Options kOptions{
      .name = "SysOperaLog",
      .routes = common::api::kGetPage | common::api::kGet | common::api::kDelete,
      .messages = {.get = Answer::Fixed("查询失败"), .remove = Answer::Prefix("删除失败！错误详情：")}};
};

}  // namespace app::admin::apis
