// One row of "operate_logs" in the console database: written by the
// operation logger for every logged request, read by the game console's
// operation-log query. The table's columns are mixed case, so each is named
// here as it stands in the table; the JSON keys are the field names.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/json/record.h"

namespace common::models {

struct OperateLogInfo {
  uint32_t UID = 0;
  std::string OperateRole;  // the caller's user name
  std::string OperateIP;
  std::string ReqUrl;       // the request URI, query included
  int64_t OperateTime = 0;  // Unix seconds
  int64_t StatusCode = 0;   // the answer's HTTP status
  std::string Content;      // the request body, passwords masked
  static constexpr std::string_view kTable = "operate_logs";
  static constexpr auto kFields = std::tuple{
      platform::record::field(&OperateLogInfo::UID, "UID",
                              {.column = "uid", .flags = platform::record::kKey | platform::record::kAutoIncrement}),
      platform::record::field(&OperateLogInfo::OperateRole, "OperateRole", {.column = "OperateRole"}),
      platform::record::field(&OperateLogInfo::OperateIP, "OperateIP", {.column = "OperateIP"}),
      platform::record::field(&OperateLogInfo::ReqUrl, "ReqUrl", {.column = "ReqUrl"}),
      platform::record::field(&OperateLogInfo::OperateTime, "OperateTime", {.column = "OperateTime"}),
      platform::record::field(&OperateLogInfo::StatusCode, "StatusCode", {.column = "StatusCode"}),
      platform::record::field(&OperateLogInfo::Content, "Content", {.column = "Content"}),
  };
};

}  // namespace common::models
