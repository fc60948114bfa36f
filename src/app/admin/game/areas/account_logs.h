// The pages the global database's account logs give: the LTV
// payment-retention matrix and the item log of a role.
#pragma once

#include "app/admin/game/areas/result.h"
#include "app/admin/game/dao/global_account_dao.h"
#include "app/admin/game/dao/ltv.h"
#include "app/admin/game/records/role_log.h"

namespace app::admin::game::areas {

class AccountLogs {
 public:
  // Over the global database.
  explicit AccountLogs(dao::GameDb global) : global_(std::move(global)) {}

  // The whole matrix; a failed read is a fault.
  Result<dao::globalAccountDao::LTVPage> Ltv() const;
  // The request's page of the role's entries; a failed look-up is a fault.
  Result<dao::globalAccountDao::RoleLogPage> RoleLog(const records::GetRoleLogReq& req) const;

 private:
  dao::GameDb global_;
};

}  // namespace app::admin::game::areas
