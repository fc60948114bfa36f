// Dictionaries: the console's lists of fixed choices. A type names a list;
// its entries refer to it by the type's text alone, so renaming or deleting
// a type leaves its entries as they are.
#pragma once

#include "common/models/models.h"

namespace app::admin::models {

struct SysDictType : common::models::Stored<SysDictType>, common::models::ControlBy, common::models::ModelTime {
  int64_t ID = 0;
  std::string DictName;
  std::string DictType;  // held by one live type at most (checked on create)
  int64_t Status = 0;
  std::string Remark;

  static constexpr std::string_view kTable = "sys_dict_type";
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{
          BRANDEL_FIELD(SysDictType, ID,
                        {.column = "dict_id", .flags = platform::record::kKey | platform::record::kAutoIncrement}),
          BRANDEL_FIELD(SysDictType, DictName), BRANDEL_FIELD(SysDictType, DictType),
          BRANDEL_FIELD(SysDictType, Status), BRANDEL_FIELD(SysDictType, Remark)},
      ControlBy::kFields, ModelTime::kFields);
};

struct SysDictData : common::models::Stored<SysDictData>, common::models::ControlBy, common::models::ModelTime {
  int64_t DictCode = 0;
  int64_t DictSort = 0;  // stored and answered; lists are not ordered by it
  std::string DictLabel, DictValue;
  std::string DictType;  // the text of the entry's type
  std::string CssClass, ListClass, IsDefault;
  int64_t Status = 0;
  std::string Default;  // a reserved word in SQL: the record layer quotes every column
  std::string Remark;

  static constexpr std::string_view kTable = "sys_dict_data";
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{
          BRANDEL_FIELD(SysDictData, DictCode, {.flags = platform::record::kKey | platform::record::kAutoIncrement}),
          BRANDEL_FIELD(SysDictData, DictSort), BRANDEL_FIELD(SysDictData, DictLabel),
          BRANDEL_FIELD(SysDictData, DictValue), BRANDEL_FIELD(SysDictData, DictType),
          BRANDEL_FIELD(SysDictData, CssClass), BRANDEL_FIELD(SysDictData, ListClass),
          BRANDEL_FIELD(SysDictData, IsDefault), BRANDEL_FIELD(SysDictData, Status),
          BRANDEL_FIELD(SysDictData, Default), BRANDEL_FIELD(SysDictData, Remark)},
      ControlBy::kFields, ModelTime::kFields);
};

}  // namespace app::admin::models
