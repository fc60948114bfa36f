// The department service: the three trees, the departments of a role's
// custom data scope, and create and update with the id paths.
#pragma once

#include <vector>

#include "app/admin/models/sys_dept.h"
#include "app/admin/service/dto/sys_dept.h"
#include "common/service/service.h"

namespace app::admin::service {

using common::service::Result;

// The refusal of a move under the department itself or below it.
inline constexpr std::string_view kDeptParentLoop = "上级部门不能是本部门或其下级部门";

class SysDept : public common::service::Service {
 public:
  using Service::Service;

  Result<> Get(int64_t id, models::SysDept& out);
  // Creates the department and its id path in one transaction.
  Result<> Insert(const dto::SysDeptInsertReq& req);
  // Saves the department with its new id path and moves the paths below it
  // in one transaction; a move under itself or one of its descendants is
  // refused and changes nothing.
  Result<> Update(const dto::SysDeptUpdateReq& req);
  // Soft-deletes the departments; those below them and their links stay.
  Result<> Remove(const std::vector<int64_t>& ids);

  // The label tree of the departments the search matches.
  Result<std::vector<models::DeptLabel>> SetDeptTree(const dto::SysDeptGetPageReq& req);
  // The record tree of the departments the search matches.
  Result<std::vector<models::SysDept>> SetDeptPage(const dto::SysDeptGetPageReq& req);
  // The label tree of every department.
  Result<std::vector<models::DeptLabel>> SetDeptLabel();
  // The role's selected departments without those some of whose children
  // are selected too: the leaves of its custom data scope.
  Result<std::vector<int64_t>> GetWithRoleId(int64_t role_id);

 private:
  // The department rows' own steps; a failed save is logged as
  // "UpdateSysDept error:".
  common::service::Records<models::SysDept> records() const {
    return {*Orm, *Log, {.update = "UpdateSysDept error:%s"}};
  }
  Result<> get_list(const dto::SysDeptGetPageReq& req, std::vector<models::SysDept>& list);
};

// The trees of a flat list; every node has "children" ([] for a leaf).
std::vector<models::DeptLabel> DeptLabelTree(const std::vector<models::SysDept>& list);
std::vector<models::SysDept> DeptRecordTree(const std::vector<models::SysDept>& list);

}  // namespace app::admin::service
