/*
 * Forwards both look-ups to the global account queries, splitting the role request into id, time
 * bounds and page, and returns their results unchanged.
 */
#include "app/admin/game/areas/account_logs.h"

namespace app::admin::game::areas {

Result<dao::globalAccountDao::LTVPage> AccountLogs::Ltv() const { return dao::globalAccountDao::GetLTVData(global_); }

Result<dao::globalAccountDao::RoleLogPage> AccountLogs::RoleLog(const records::GetRoleLogReq& req) const {
  return dao::globalAccountDao::GetRoleLog(global_, req.RoleID, req.StartTime, req.EndTime, req.Page);
}

}  // namespace app::admin::game::areas
