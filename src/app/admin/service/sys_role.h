// The role service: the look-ups of a role's links that other areas use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/admin/models/sys_role.h"
#include "common/service/service.h"

namespace app::admin::service {

class SysRole : public common::service::Service {
 public:
  using Service::Service;

  // The keys of the live menus linked to the live role `role_id`, in the
  // order read; [] when it has none. No such role: its error and [].
  common::service::Result<std::vector<int64_t>> GetRoleMenuId(int64_t role_id);
  // The same for the live role whose key is `role_key`.
  common::service::Result<std::vector<int64_t>> GetRoleMenuIdByKey(const std::string& role_key);
  // The permission text of each live menu linked to the live role
  // `role_id`, in the same order, empty texts kept.
  common::service::Result<std::vector<std::string>> GetById(int64_t role_id);

 private:
  // The linked live menus of the role `role` finds, read into `Row`.
  template <typename Row>
  common::service::Result<std::vector<Row>> linked_menus(platform::sql::Query role);
  common::service::Result<std::vector<int64_t>> linked_menu_ids(platform::sql::Query role);
};

}  // namespace app::admin::service
