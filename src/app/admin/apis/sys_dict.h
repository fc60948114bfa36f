// The handlers of the dictionaries area: types ("/dict/type") and entries
// ("/dict/data", "/dict-data/option-select").
#pragma once

#include "app/admin/models/sys_dict.h"
#include "app/admin/service/dto/sys_dict.h"
#include "common/api/crud.h"

namespace app::admin::apis {

namespace dict_detail {
inline constexpr common::service::LogLines kLogLines{.page = "db error: %s",
                                                     .all = "db error: %s",
                                                     .get_missing = "db error: %s",
                                                     .get = "db error: %s",
                                                     .insert = "db error: %s",
                                                     .update = "db error: %s"};
}  // namespace dict_detail

struct SysDictType {
  using Model = models::SysDictType;
  using PageReq = service::dto::SysDictTypeGetPageReq;
  using InsertReq = service::dto::SysDictTypeInsertReq;
  using UpdateReq = service::dto::SysDictTypeUpdateReq;
  static constexpr std::string_view kName = "SysDictType";
  static constexpr common::api::Messages kMessages{.get = common::api::Fixed("查询失败"),
                                                   .insert = {" 创建字典类型失败，详情：", false, "%s"},
                                                   .update = {"更新失败", true, "%s"},
                                                   .all = common::api::kErrorText};
  static constexpr auto kLogLines = dict_detail::kLogLines;
  static constexpr common::service::UniqueColumn kUnique{.column = "dict_type", .taken = "当前字典类型[%s]已经存在！"};
  static constexpr bool kEmptyIdsDeleteNothing = true;
};

struct SysDictData {
  using Model = models::SysDictData;
  using PageReq = service::dto::SysDictDataGetPageReq;
  using GetReq = service::dto::SysDictDataGetReq;
  using InsertReq = service::dto::SysDictDataInsertReq;
  using UpdateReq = service::dto::SysDictDataUpdateReq;
  static constexpr std::string_view kName = "SysDictData";
  static constexpr std::string_view kPathKey = "dictCode";
  static constexpr common::api::Messages kMessages{.get = {"查询失败", true, "Get error: %s", true},
                                                   .insert = common::api::Fixed("创建失败"),
                                                   .update = common::api::Fixed("更新失败"),
                                                   .remove = common::api::Fixed("删除失败")};
  static constexpr auto kLogLines = dict_detail::kLogLines;
};

}  // namespace app::admin::apis
