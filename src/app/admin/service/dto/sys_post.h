// The request records of the posts area.
#pragma once

#include "app/admin/models/sys_post.h"
#include "common/dto/pagination.h"
#include "common/models/models.h"
#include "common/service/service.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

// Name and code match on part of the text; the remark, like the numbers, has to be equal as a
// whole.
struct SysPostPageReq {
  static constexpr std::string_view kTable = models::SysPost::kTable;
  common::dto::Pagination Pagination;
  int64_t PostId = 0;
  std::string PostName, PostCode;
  int64_t Sort = 0, Status = 0;
  std::string Remark;
  static constexpr auto kFill = common::service::Fill::kFieldsByName;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysPostPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysPostPageReq, PostId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysPostPageReq, PostName, {.search = "type:contains"}),
      BRANDEL_FIELD(SysPostPageReq, PostCode, {.search = "type:contains"}),
      BRANDEL_FIELD(SysPostPageReq, Sort, {.search = "type:exact"}),
      BRANDEL_FIELD(SysPostPageReq, Status, {.search = "type:exact"}),
      BRANDEL_FIELD(SysPostPageReq, Remark, {.search = "type:exact"}),
  };
};

// Create and update: the key from the body key "postId" or the path key "id".
struct SysPostInsertReq : common::models::ControlBy {
  int64_t PostId = 0;
  std::string PostName, PostCode;
  int64_t Sort = 0, Status = 0;
  std::string Remark;
  // Takes the place of a Generate method, which this record lacks: the fill goes by field name, so
  // the names here must keep matching the model's.
  static constexpr auto kFill = common::service::Fill::kFieldsByName;
  // This kFields hides the one inherited from ControlBy, so the base's entries are joined on by
  // hand; without them the creator and changer ids would be missing from the record's field list.
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysPostInsertReq, PostId, {.form = "id"}), BRANDEL_FIELD(SysPostInsertReq, PostName),
                 BRANDEL_FIELD(SysPostInsertReq, PostCode), BRANDEL_FIELD(SysPostInsertReq, Sort),
                 BRANDEL_FIELD(SysPostInsertReq, Status), BRANDEL_FIELD(SysPostInsertReq, Remark)},
      ControlBy::kFields);
};
// Inherits the field list and the fill rule whole, so a field added for create is taken on update
// too.
struct SysPostUpdateReq : SysPostInsertReq {};

}  // namespace app::admin::service::dto
