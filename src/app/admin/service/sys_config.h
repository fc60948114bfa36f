// The parameters' service beyond the standard steps: the set form, the
// look-up by key and the front-end values.
#pragma once

#include <vector>

#include "app/admin/models/sys_config.h"
#include "app/admin/service/dto/sys_config.h"
#include "common/service/service.h"

namespace app::admin::service {

inline constexpr common::service::LogLines kSysConfigLogLines{.page = "Service GetSysConfigPage error:%s",
                                                              .get_missing = "Service GetSysConfigPage error:%s",
                                                              .get = "Service GetSysConfig error:%s",
                                                              .insert = "Service InsertSysConfig error:%s",
                                                              .update = "Service UpdateSysConfig error:%s",
                                                              .remove = "Service RemoveSysConfig error:%s"};

class SysConfig : public common::service::Records<models::SysConfig> {
 public:
  SysConfig(platform::sql::Database& db, const platform::log::Logger& log);

  // The key and value of every live parameter, in the database's order.
  common::service::Result<std::vector<dto::GetSetSysConfigReq>> GetForSet();
  // For each entry in order: the first live parameter holding its key gets
  // the entry's value when it differs. The first entry that fails (its key
  // held by no live parameter, among others) stops the list; the entries
  // before it stay written.
  common::service::Result<> UpdateForSet(const std::vector<dto::GetSetSysConfigReq>& list);
  // The first row holding the key, deleted rows included.
  common::service::Result<dto::GetSysConfigByKEYForServiceResp> GetWithKey(const dto::SysConfigByKeyReq& req);
  // The live parameters the request's search matches, in the database's order.
  common::service::Result<std::vector<models::SysConfig>> GetWithKeyList(const dto::SysConfigGetToSysAppReq& req);
};

}  // namespace app::admin::service
