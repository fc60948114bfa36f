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

class SysDept : public common::service::Records<models::SysDept> {
 public:
  // A failed save of the department rows' own steps is logged as
  // "UpdateSysDept error:".
  SysDept(platform::sql::Database& db, const platform::log::Logger& log)
      : Records(db, log, {.update = "UpdateSysDept error:%s"}) {}

  // Creates the department and its id path in one transaction.
  Result<> Insert(const dto::SysDeptInsertReq& req);
  // Saves the department with its new id path and moves the paths below it
  // in one transaction; a move under itself or one of its descendants is
  // refused and changes nothing.
  Result<> Update(const dto::SysDeptUpdateReq& req);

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
  // The live departments the search matches, by key; a failed read is
  // logged on `log` after `line`.
  Result<std::vector<models::SysDept>> read(const common::dto::Search& search, const platform::log::Logger& log,
                                            std::string_view line);
};

// The trees of a flat list; every node has "children" ([] for a leaf).
std::vector<models::DeptLabel> DeptLabelTree(const std::vector<models::SysDept>& list);
std::vector<models::SysDept> DeptRecordTree(const std::vector<models::SysDept>& list);

}  // namespace app::admin::service
