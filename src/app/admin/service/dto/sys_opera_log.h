// The request records of the operation log area.
#pragma once

#include "app/admin/models/sys_opera_log.h"
#include "common/dto/pagination.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

// Carries the sort on created_at apart from the filters; kTable ties it to the same table as the
// request that embeds it.
struct SysOperaLogOrder {
  static constexpr std::string_view kTable = models::SysOperaLog::kTable;
  std::string CreatedAtOrder;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysOperaLogOrder, CreatedAtOrder, {.search = "type:order;column:created_at"}),
  };
};

// Four of the texts match anywhere inside the column, so "user" in OperUrl finds every address
// that holds it; OperIp and Status have to be equal.
struct SysOperaLogGetPageReq {
  static constexpr std::string_view kTable = models::SysOperaLog::kTable;
  common::dto::Pagination Pagination;
  std::string Title, Method, RequestMethod, OperUrl, OperIp;
  int64_t Status = 0;  // 0 filters nothing
  // Both ends included; compared with the row's creation time.
  std::string BeginTime, EndTime;
  SysOperaLogOrder Order;
  // The "-" on Pagination keeps the page numbers out of the conditions, while Order is embedded
  // without it so that its own order tag still counts. BeginTime and EndTime both name created_at,
  // and together they close a range.
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysOperaLogGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, Title, {.search = "type:contains"}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, Method, {.search = "type:contains"}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, RequestMethod, {.search = "type:contains"}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, OperUrl, {.search = "type:contains"}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, OperIp, {.search = "type:exact"}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, Status, {.search = "type:exact"}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, BeginTime, {.search = "type:gte;column:created_at"}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, EndTime, {.search = "type:lte;column:created_at"}),
      BRANDEL_FIELD(SysOperaLogGetPageReq, Order, {.flags = rec::kEmbedded}),
  };
};

}  // namespace app::admin::service::dto
