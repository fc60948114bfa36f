// The service of the API registry area.
#pragma once

#include "app/admin/models/sys_api.h"
#include "app/admin/service/dto/sys_api.h"
#include "common/service/service.h"

namespace app::admin::service {

class SysApi : public common::service::Records<models::SysApi> {
 public:
  SysApi(platform::sql::Database& db, const platform::log::Logger& log)
      : Records(db, log,
                {.page = "Service GetSysApiPage error:%s",
                 .get_missing = "Service GetSysApi error:%s",
                 .update = "Service UpdateSysApi error:%s"}) {}

  // Lays the request over the row of its key and writes every column; a
  // key that no live row has is "无权更新该数据". No data scope applies.
  common::service::Result<> Update(const dto::SysApiUpdateReq& req) {
    return UpdateExisting(req.Id, [&](models::SysApi& row) { req.Generate(row); });
  }
};

}  // namespace app::admin::service
