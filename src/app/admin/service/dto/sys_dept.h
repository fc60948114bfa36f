// The request records of the departments area.
#pragma once

#include <vector>

#include "app/admin/models/sys_dept.h"
#include "common/models/models.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

// The trees' search: every field an exact condition; never paged.
struct SysDeptGetPageReq {
  static constexpr std::string_view kTable = models::SysDept::kTable;
  int64_t DeptId = 0;
  int64_t ParentId = 0;
  std::string DeptPath, DeptName;
  int64_t Sort = 0;
  std::string Leader, Phone, Email, Status;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysDeptGetPageReq, DeptId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysDeptGetPageReq, ParentId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysDeptGetPageReq, DeptPath, {.search = "type:exact"}),
      BRANDEL_FIELD(SysDeptGetPageReq, DeptName, {.search = "type:exact"}),
      BRANDEL_FIELD(SysDeptGetPageReq, Sort, {.search = "type:exact"}),
      BRANDEL_FIELD(SysDeptGetPageReq, Leader, {.search = "type:exact"}),
      BRANDEL_FIELD(SysDeptGetPageReq, Phone, {.search = "type:exact"}),
      BRANDEL_FIELD(SysDeptGetPageReq, Email, {.search = "type:exact"}),
      BRANDEL_FIELD(SysDeptGetPageReq, Status, {.search = "type:exact"}),
  };
};

// Create and update: the key from the body key "deptId" or the path key
// "id" (bound after the body, so the path wins).
struct SysDeptInsertReq : common::models::ControlBy {
  int64_t DeptId = 0;
  int64_t ParentId = 0;
  std::string DeptPath;  // computed by the service; a given one is overwritten
  std::string DeptName;
  int64_t Sort = 0;
  std::string Leader, Phone, Email;
  int64_t Status = 0;

  // The stored record's editable fields, and the key when it is not 0. The
  // creator and changer are not copied: departments keep create_by and
  // update_by as they are.
  void Generate(models::SysDept& dept) const {
    if (DeptId != 0) dept.DeptId = DeptId;
    dept.DeptName = DeptName;
    dept.ParentId = ParentId;
    dept.DeptPath = DeptPath;
    dept.Sort = Sort;
    dept.Leader = Leader;
    dept.Phone = Phone;
    dept.Email = Email;
    dept.Status = Status;
  }

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysDeptInsertReq, DeptId, {.form = "id"}), BRANDEL_FIELD(SysDeptInsertReq, ParentId),
                 BRANDEL_FIELD(SysDeptInsertReq, DeptPath),
                 BRANDEL_FIELD(SysDeptInsertReq, DeptName, {.validate = "required"}),
                 BRANDEL_FIELD(SysDeptInsertReq, Sort),
                 BRANDEL_FIELD(SysDeptInsertReq, Leader, {.validate = "required", .message = "leader不能为空"}),
                 BRANDEL_FIELD(SysDeptInsertReq, Phone), BRANDEL_FIELD(SysDeptInsertReq, Email),
                 BRANDEL_FIELD(SysDeptInsertReq, Status, {.validate = "required,min=1"})},
      ControlBy::kFields);
};
struct SysDeptUpdateReq : SysDeptInsertReq {};

}  // namespace app::admin::service::dto
