// The operation log: one row per request that passes the operation logger.
// Rows are never changed after they are written, and are deleted for good.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/global/runtime.h"
#include "common/models/models.h"
#include "common/service/error.h"
#include "platform/queue/queue.h"
#include "platform/sql/row_writer.h"

namespace app::admin::models {

struct SysOperaLog : common::models::Stored<SysOperaLog>, common::models::Model, common::models::ControlBy {
  std::string Title, BusinessType, BusinessTypes, Method;
  std::string RequestMethod;
  std::string OperatorType;
  std::string OperName;  // the caller's user name
  std::string DeptName;
  std::string OperUrl, OperIp, OperLocation;
  std::string OperParam;  // the request body, password fields masked by the sender
  std::string Status;     // "1" normal, "2" failed
  platform::record::Time OperTime;
  std::string JsonResult;  // the start of the answer body
  std::string Remark;
  std::string LatencyTime, UserAgent;
  platform::record::Time CreatedAt, UpdatedAt;

  static constexpr std::string_view kTable = "sys_opera_log";
  static constexpr auto kFields =
      std::tuple_cat(Model::kFields,
                     std::tuple{BRANDEL_FIELD(SysOperaLog, Title, {.size = 255}),
                                BRANDEL_FIELD(SysOperaLog, BusinessType, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, BusinessTypes, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, Method, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, RequestMethod, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, OperatorType, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, OperName, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, DeptName, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, OperUrl, {.size = 255}),
                                BRANDEL_FIELD(SysOperaLog, OperIp, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, OperLocation, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, OperParam),
                                BRANDEL_FIELD(SysOperaLog, Status, {.size = 4}),
                                BRANDEL_FIELD(SysOperaLog, OperTime),
                                BRANDEL_FIELD(SysOperaLog, JsonResult, {.size = 255}),
                                BRANDEL_FIELD(SysOperaLog, Remark, {.size = 255}),
                                BRANDEL_FIELD(SysOperaLog, LatencyTime, {.size = 128}),
                                BRANDEL_FIELD(SysOperaLog, UserAgent, {.size = 255}),
                                BRANDEL_FIELD(SysOperaLog, CreatedAt, {.flags = platform::record::kCreatedAt}),
                                BRANDEL_FIELD(SysOperaLog, UpdatedAt, {.flags = platform::record::kUpdatedAt})},
                     ControlBy::kFields);
};

// What the log keeps of an answer body.
inline constexpr size_t kJsonResultBytes = 100;

// Consumer of "operate_log_queue": as SaveLoginLog, with "jsonResult" cut
// to its first 100 bytes (at a character boundary). With the runtime's
// writer of these rows (the server's) the row is handed to it, where it
// waits through an outage of the console database; without one it is
// inserted here. A record that cannot be read, has no database, or that
// the database refuses is dropped after its log line: the consumer always
// succeeds, so nothing is handed over again.
common::service::Result<> SaveOperaLog(const common::global::Runtime& runtime, const platform::queue::Message& message);

// The server's writer of "sys_opera_log" rows (for Runtime::SetSysOperaLogRows);
// a refused row is logged as "db create error, ...", as a single insert's.
std::shared_ptr<platform::sql::RowWriter> NewSysOperaLogRows(const platform::log::Logger& log);

}  // namespace app::admin::models
