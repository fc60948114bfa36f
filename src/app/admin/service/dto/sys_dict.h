// The request and answer records of the dictionaries area. The copies into
// the stored records leave the changer ids behind: rows created here keep
// create_by and update_by 0, changed rows keep what they hold.
#pragma once

#include "app/admin/models/sys_dict.h"
#include "common/dto/pagination.h"
#include "common/models/models.h"
#include "common/service/service.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

struct SysDictTypeGetPageReq {
  static constexpr std::string_view kTable = models::SysDictType::kTable;
  common::dto::Pagination Pagination;
  std::vector<int64_t> DictId;
  std::string DictName, DictType;
  int64_t Status = 0;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysDictTypeGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysDictTypeGetPageReq, DictId, {.search = "type:in"}),
      BRANDEL_FIELD(SysDictTypeGetPageReq, DictName, {.search = "type:icontains"}),
      BRANDEL_FIELD(SysDictTypeGetPageReq, DictType, {.search = "type:icontains"}),
      BRANDEL_FIELD(SysDictTypeGetPageReq, Status, {.search = "type:exact"}),
  };
};

// Create and update; the key from the body's "id" or the path key "id"
// (after the body on update). A key of 0 is not copied.
struct SysDictTypeInsertReq : common::models::ControlBy {
  int64_t Id = 0;
  std::string DictName, DictType;
  int64_t Status = 0;
  std::string Remark;

  static constexpr auto kFill = common::service::Fill::kOwnGenerate;

  void Generate(models::SysDictType& m) const {
    common::service::CopyFields(*this, m, common::service::Copy{.key = Id != 0, .changer = false});
  }

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysDictTypeInsertReq, Id, {.flags = rec::kKey}),
                 BRANDEL_FIELD(SysDictTypeInsertReq, DictName), BRANDEL_FIELD(SysDictTypeInsertReq, DictType),
                 BRANDEL_FIELD(SysDictTypeInsertReq, Status), BRANDEL_FIELD(SysDictTypeInsertReq, Remark)},
      ControlBy::kFields);
};
struct SysDictTypeUpdateReq : SysDictTypeInsertReq {};

struct SysDictDataGetPageReq {
  static constexpr std::string_view kTable = models::SysDictData::kTable;
  common::dto::Pagination Pagination;
  int64_t Id = 0;
  std::string DictLabel, DictValue, DictType, Status;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysDictDataGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysDictDataGetPageReq, Id, {.search = "type:exact;column:dict_code"}),
      BRANDEL_FIELD(SysDictDataGetPageReq, DictLabel, {.search = "type:contains"}),
      BRANDEL_FIELD(SysDictDataGetPageReq, DictValue, {.search = "type:contains"}),
      BRANDEL_FIELD(SysDictDataGetPageReq, DictType, {.search = "type:contains"}),
      BRANDEL_FIELD(SysDictDataGetPageReq, Status, {.search = "type:exact"}),
  };
};

// `Id` from the path key "dictCode".
struct SysDictDataGetReq {
  int64_t Id = 0;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(SysDictDataGetReq, Id, {.form = "dictCode"})};
};

// Create and update. The key never comes from the body (a "dictCode" there
// is ignored); on update it comes from the path key "dictCode", and it is
// always copied: 0 on create, so the database assigns one.
struct SysDictDataInsertReq : common::models::ControlBy {
  int64_t Id = 0;
  int64_t DictSort = 0;
  std::string DictLabel, DictValue, DictType, CssClass, ListClass, IsDefault;
  int64_t Status = 0;
  std::string Default, Remark;

  static constexpr auto kFill = common::service::Fill::kOwnGenerate;

  void Generate(models::SysDictData& m) const {
    common::service::CopyFields(*this, m, common::service::Copy{.key = true, .changer = false});
  }

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysDictDataInsertReq, Id, {.form = "dictCode", .flags = rec::kKey | rec::kNoJson}),
                 BRANDEL_FIELD(SysDictDataInsertReq, DictSort), BRANDEL_FIELD(SysDictDataInsertReq, DictLabel),
                 BRANDEL_FIELD(SysDictDataInsertReq, DictValue), BRANDEL_FIELD(SysDictDataInsertReq, DictType),
                 BRANDEL_FIELD(SysDictDataInsertReq, CssClass), BRANDEL_FIELD(SysDictDataInsertReq, ListClass),
                 BRANDEL_FIELD(SysDictDataInsertReq, IsDefault), BRANDEL_FIELD(SysDictDataInsertReq, Status),
                 BRANDEL_FIELD(SysDictDataInsertReq, Default), BRANDEL_FIELD(SysDictDataInsertReq, Remark)},
      ControlBy::kFields);
};
struct SysDictDataUpdateReq : SysDictDataInsertReq {};

// One option of the entry option list.
struct SysDictDataGetAllResp {
  std::string DictLabel, DictValue;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(SysDictDataGetAllResp, DictLabel, {.json = "label"}),
                                             BRANDEL_FIELD(SysDictDataGetAllResp, DictValue, {.json = "value"})};
};

}  // namespace app::admin::service::dto
