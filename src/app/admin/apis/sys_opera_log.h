// The handlers of the operation log area ("/sys-opera-log"): list, get and
// delete; rows are written by the operation-log consumer alone.
#pragma once

#include "app/admin/models/sys_opera_log.h"
#include "app/admin/service/dto/sys_opera_log.h"
#include "app/admin/service/sys_opera_log.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysOperaLog {
  using Model = models::SysOperaLog;
  using PageReq = service::dto::SysOperaLogGetPageReq;
  using Service = service::SysOperaLog;
  static constexpr std::string_view kName = "SysOperaLog";
  static constexpr common::api::Messages kMessages{.get = common::api::Fixed("查询失败"),
                                                   .remove = "删除失败！错误详情："};
};

}  // namespace app::admin::apis
