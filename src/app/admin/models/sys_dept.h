// Departments: the organisation tree that console users belong to and that
// the data scopes are defined over.
#pragma once

#include <optional>
#include <vector>

#include "common/models/models.h"

namespace app::admin::models {

namespace rec = platform::record;

struct SysDept : common::models::Stored<SysDept>, common::models::ControlBy, common::models::ModelTime {
  int64_t DeptId = 0;
  int64_t ParentId = 0;  // 0 on top
  // The ids of the root marker 0, of every ancestor and of the department
  // itself, each followed by "/", after a leading "/": "/0/7/9/". The
  // data scopes find the departments below 7 as those whose path holds "/7/".
  std::string DeptPath;
  std::string DeptName;
  int64_t Sort = 0;
  std::string Leader;
  std::string Phone;
  std::string Email;
  int64_t Status = 0;
  std::string DataScope, Params;
  // Set only in the record tree ([] for a leaf); null everywhere else.
  std::optional<std::vector<models::SysDept>> Children;

  static constexpr std::string_view kTable = "sys_dept";
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysDept, DeptId, {.flags = rec::kKey | rec::kAutoIncrement}),
                 BRANDEL_FIELD(SysDept, ParentId), BRANDEL_FIELD(SysDept, DeptPath, {.size = 255}),
                 BRANDEL_FIELD(SysDept, DeptName, {.size = 128}), BRANDEL_FIELD(SysDept, Sort, {.size = 4}),
                 BRANDEL_FIELD(SysDept, Leader, {.size = 128}), BRANDEL_FIELD(SysDept, Phone, {.size = 11}),
                 BRANDEL_FIELD(SysDept, Email, {.size = 64}), BRANDEL_FIELD(SysDept, Status, {.size = 4})},
      ControlBy::kFields, ModelTime::kFields,
      std::tuple{BRANDEL_FIELD(SysDept, DataScope, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysDept, Params, {.flags = rec::kNoColumn}),
                 BRANDEL_FIELD(SysDept, Children, {.flags = rec::kNoColumn})});
};

// A node of the department label tree; "children" is [] for a leaf.
struct DeptLabel {
  int64_t Id = 0;
  std::string Label;  // the department's name
  std::vector<DeptLabel> Children;
  static constexpr auto kFields =
      std::tuple{BRANDEL_FIELD(DeptLabel, Id), BRANDEL_FIELD(DeptLabel, Label), BRANDEL_FIELD(DeptLabel, Children)};
};

}  // namespace app::admin::models
