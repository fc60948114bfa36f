#include "app/admin/game/areas/account_logs.h"

namespace app::admin::game::areas {

namespace {
template <class Page>
Result<Page> as_result(std::expected<Page, std::string> page) {
  if (!page) return Fault(std::move(page.error()));
  return std::move(*page);
}
}  // namespace

Result<dao::globalAccountDao::LTVPage> AccountLogs::Ltv() const {
  return as_result(dao::globalAccountDao::GetLTVData(global_));
}

Result<dao::globalAccountDao::RoleLogPage> AccountLogs::RoleLog(const records::GetRoleLogReq& req) const {
  return as_result(dao::globalAccountDao::GetRoleLog(global_, req.RoleID, req.StartTime, req.EndTime, req.Page));
}

}  // namespace app::admin::game::areas
