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

struct SysDictType : common::api::StoredArea<SysDictType, models::SysDictType> {
  using PageReq = service::dto::SysDictTypeGetPageReq;
  using InsertReq = service::dto::SysDictTypeInsertReq;
  using UpdateReq = service::dto::SysDictTypeUpdateReq;
  static constexpr common::api::Options kOptions{
      .name = "SysDictType",
      .messages = {.get = Answer::Fixed("查询失败"),
                   .insert = Answer::Prefix(" 创建字典类型失败，详情：").Logged(),
                   .update = Answer::Fixed("更新失败").Logged(),
                   .all = Answer::ErrorText()},
      .log_lines = dict_detail::kLogLines,
      .unique = {.column = "dict_type", .taken = "当前字典类型[%s]已经存在！"},
      .empty_ids_delete_nothing = true};
};

struct SysDictData : common::api::StoredArea<SysDictData, models::SysDictData> {
  using PageReq = service::dto::SysDictDataGetPageReq;
  using GetReq = service::dto::SysDictDataGetReq;
  using InsertReq = service::dto::SysDictDataInsertReq;
  using UpdateReq = service::dto::SysDictDataUpdateReq;
  static constexpr common::api::Options kOptions{
      .name = "SysDictData",
      .path_key = "dictCode",
      .messages = {.get = Answer::Fixed("查询失败").LoggedAsWarning("Get error: %s"),
                   .insert = Answer::Fixed("创建失败"),
                   .update = Answer::Fixed("更新失败"),
                   .remove = Answer::Fixed("删除失败")},
      .log_lines = dict_detail::kLogLines};
};

}  // namespace app::admin::apis
