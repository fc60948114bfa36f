// The login log: one row per login, failed login and logout. Rows are never
// changed after they are written, and are deleted for good.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/global/runtime.h"
#include "common/models/models.h"
#include "common/service/error.h"
#include "platform/queue/queue.h"

namespace app::admin::models {

struct SysLoginLog : common::models::Stored<SysLoginLog>, common::models::Model, common::models::ControlBy {
  std::string Username;
  std::string Status;  // "2" success, "1" failure
  std::string Ipaddr;
  std::string LoginLocation;
  std::string Browser, Os, Platform;
  platform::record::Time LoginTime;
  std::string Remark;  // the client's User-Agent text
  std::string Msg;     // outcome of the login step
  platform::record::Time CreatedAt, UpdatedAt;

  static constexpr std::string_view kTable = "sys_login_log";
  static constexpr auto kFields = std::tuple_cat(
      Model::kFields,
      std::tuple{BRANDEL_FIELD(SysLoginLog, Username, {.size = 128}), BRANDEL_FIELD(SysLoginLog, Status, {.size = 4}),
                 BRANDEL_FIELD(SysLoginLog, Ipaddr, {.size = 255}),
                 BRANDEL_FIELD(SysLoginLog, LoginLocation, {.size = 255}),
                 BRANDEL_FIELD(SysLoginLog, Browser, {.size = 255}), BRANDEL_FIELD(SysLoginLog, Os, {.size = 255}),
                 BRANDEL_FIELD(SysLoginLog, Platform, {.size = 255}), BRANDEL_FIELD(SysLoginLog, LoginTime),
                 BRANDEL_FIELD(SysLoginLog, Remark, {.size = 255}), BRANDEL_FIELD(SysLoginLog, Msg, {.size = 255}),
                 BRANDEL_FIELD(SysLoginLog, CreatedAt, {.flags = platform::record::kCreatedAt}),
                 BRANDEL_FIELD(SysLoginLog, UpdatedAt, {.flags = platform::record::kUpdatedAt})},
      ControlBy::kFields);
};

// Consumer of "login_log_queue": the message's values, read by their JSON
// keys, become one row in `runtime`'s console database of the message's host.
// Every failure (no database for the host, a value that does not read, a
// refused insert) is logged and returned, so the queue hands the message
// over again.
common::service::Result<> SaveLoginLog(const common::global::Runtime& runtime, const platform::queue::Message& message);

}  // namespace app::admin::models
