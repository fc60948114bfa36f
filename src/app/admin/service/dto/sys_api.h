// The request records of the API registry area.
#pragma once

#include "app/admin/models/sys_api.h"
#include "common/dto/pagination.h"
#include "common/models/models.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

struct SysApiOrder {
  static constexpr std::string_view kTable = models::SysApi::kTable;
  std::string TitleOrder, PathOrder, CreatedAtOrder;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysApiOrder, TitleOrder, {.search = "type:order;column:title"}),
      BRANDEL_FIELD(SysApiOrder, PathOrder, {.search = "type:order;column:path"}),
      BRANDEL_FIELD(SysApiOrder, CreatedAtOrder, {.search = "type:order;column:created_at"}),
  };
};

struct SysApiGetPageReq {
  static constexpr std::string_view kTable = models::SysApi::kTable;
  common::dto::Pagination Pagination;
  std::string Title, Path, Action;
  // The table has no parent_id column: a search by it fails the list.
  std::string ParentId;
  SysApiOrder Order;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysApiGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysApiGetPageReq, Title, {.search = "type:contains"}),
      BRANDEL_FIELD(SysApiGetPageReq, Path, {.search = "type:contains"}),
      BRANDEL_FIELD(SysApiGetPageReq, Action, {.search = "type:exact"}),
      BRANDEL_FIELD(SysApiGetPageReq, ParentId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysApiGetPageReq, Order, {.flags = rec::kEmbedded}),
  };
};

// The editable texts of a row; the key from the path key "id".
struct SysApiUpdateReq : common::models::ControlBy {
  int64_t Id = 0;
  std::string Handle, Title, Path, Type, Action;
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{BRANDEL_FIELD(SysApiUpdateReq, Id), BRANDEL_FIELD(SysApiUpdateReq, Handle),
                                BRANDEL_FIELD(SysApiUpdateReq, Title), BRANDEL_FIELD(SysApiUpdateReq, Path),
                                BRANDEL_FIELD(SysApiUpdateReq, Type), BRANDEL_FIELD(SysApiUpdateReq, Action)},
                     ControlBy::kFields);

  // Lays the request over `row`: the key when given, then the five texts
  // whatever they hold (an omitted one empties its column); the creator and
  // changer stay the row's.
  void Generate(models::SysApi& row) const {
    if (Id != 0) row.Id = Id;
    row.Handle = Handle;
    row.Title = Title;
    row.Path = Path;
    row.Type = Type;
    row.Action = Action;
  }
};

}  // namespace app::admin::service::dto
