// The request records of the login log area.
#pragma once

#include "app/admin/models/sys_login_log.h"
#include "common/dto/pagination.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

// The sort choice sits in a record of its own, which the page request embeds. The tag names
// created_at outright, because CreatedAtOrder is not itself a column name.
struct SysLoginLogOrder {
  static constexpr std::string_view kTable = models::SysLoginLog::kTable;
  std::string CreatedAtOrder;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysLoginLogOrder, CreatedAtOrder, {.search = "type:order;column:created_at"}),
  };
};

// Of the search fields only the two time bounds share a column; the four texts are equalities, so
// part of a user name or address finds nothing.
struct SysLoginLogGetPageReq {
  static constexpr std::string_view kTable = models::SysLoginLog::kTable;
  common::dto::Pagination Pagination;
  std::string Username, Status, Ipaddr, LoginLocation;
  // Both ends included; compared with the row's creation time.
  std::string BeginTime, EndTime;
  SysLoginLogOrder Order;
  // The bounds are compared with the exact moment given: an end time set to midnight leaves out
  // the rest of that day.
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysLoginLogGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysLoginLogGetPageReq, Username, {.search = "type:exact"}),
      BRANDEL_FIELD(SysLoginLogGetPageReq, Status, {.search = "type:exact"}),
      BRANDEL_FIELD(SysLoginLogGetPageReq, Ipaddr, {.search = "type:exact"}),
      BRANDEL_FIELD(SysLoginLogGetPageReq, LoginLocation, {.search = "type:exact"}),
      BRANDEL_FIELD(SysLoginLogGetPageReq, BeginTime, {.search = "type:gte;column:created_at"}),
      BRANDEL_FIELD(SysLoginLogGetPageReq, EndTime, {.search = "type:lte;column:created_at"}),
      BRANDEL_FIELD(SysLoginLogGetPageReq, Order, {.flags = rec::kEmbedded}),
  };
};

}  // namespace app::admin::service::dto
