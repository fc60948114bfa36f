// The service of the operation log area.
#pragma once

#include "app/admin/models/sys_opera_log.h"
#include "common/service/service.h"

namespace app::admin::service {

// Adds only the log lines of the record steps it names, leaving insert and update unset. Both get
// lines share one text, so a missing row and a failed read look alike there.
class SysOperaLog : public common::service::Records<models::SysOperaLog> {
 public:
  SysOperaLog(platform::sql::Database& db, const platform::log::Logger& log)
      : Records(db, log,
                {.page = "Service GetSysOperaLogPage error:%s",
                 .get_missing = "Service GetSysOperaLog error:%s",
                 .get = "Service GetSysOperaLog error:%s",
                 .remove = "Service RemoveSysOperaLog error:%s"}) {}
};

}  // namespace app::admin::service
