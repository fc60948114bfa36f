// The game console's query of the operation log ("operate_logs"), bound
// from a JSON body whose keys are the field names. Nothing has a default:
// a missing value is 0 or empty, and an empty filter is no filter.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/json/record.h"

namespace common::dto {

struct SysOperateLogInfoReq {
  uint32_t PageIndex = 0;  // counted from 1
  uint32_t PageSize = 0;
  std::string OperateRole;       // the caller's user name, matched exactly
  std::string ReqUrl;            // a part of the request URI ('%' and '_' act as wildcards)
  int64_t OperateStartTime = 0;  // Unix seconds; a time window only when start < end
  int64_t OperateEndTime = 0;
  static constexpr auto kFields = std::tuple{
      platform::record::field(&SysOperateLogInfoReq::PageIndex, "PageIndex"),
      platform::record::field(&SysOperateLogInfoReq::PageSize, "PageSize"),
      platform::record::field(&SysOperateLogInfoReq::OperateRole, "OperateRole"),
      platform::record::field(&SysOperateLogInfoReq::ReqUrl, "ReqUrl"),
      platform::record::field(&SysOperateLogInfoReq::OperateStartTime, "OperateStartTime"),
      platform::record::field(&SysOperateLogInfoReq::OperateEndTime, "OperateEndTime"),
  };
};

}  // namespace common::dto
