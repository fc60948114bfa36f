// The operation log of the console database as the game-log view pages it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/dto/operate_log_info_req.h"
#include "common/models/operate_log_info.h"
#include "common/service/service.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"
#include "platform/sql/query.h"

namespace app::admin::service {

// The page select of the operation-log query in the console database's
// dialect: each filter only when it is set, every value bound, the offset
// (PageIndex - 1) * PageSize on unsigned 32-bit numbers.
platform::sql::Query OperateLogsQuery(platform::sql::Dialect dialect, const common::dto::SysOperateLogInfoReq& req);

// One page of rows newest first, and the count of every row of the table.
struct OperateLogPage {
  std::vector<common::models::OperateLogInfo> list;
  int64_t count = 0;
};

class OperateLogs {
 public:
  OperateLogs(platform::sql::Database& db, const platform::log::Logger& log) : db_(db), log_(log) {}

  // The request's page. A failed count fails with its error, a failed
  // select with "数据库查询失败"; both are logged first.
  common::service::Result<OperateLogPage> Page(const common::dto::SysOperateLogInfoReq& req) const;

 private:
  platform::sql::Database& db_;
  const platform::log::Logger& log_;
};

}  // namespace app::admin::service
