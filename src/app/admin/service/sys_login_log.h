// The service of the login log area.
#pragma once

#include "app/admin/models/sys_login_log.h"
#include "common/service/service.h"

namespace app::admin::service {

class SysLoginLog : public common::service::Records<models::SysLoginLog> {
 public:
  SysLoginLog(platform::sql::Database& db, const platform::log::Logger& log)
      : Records(db, log, {.page = "db error:%s"}) {}
};

}  // namespace app::admin::service
