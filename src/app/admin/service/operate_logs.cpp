/*
 * Builds the filtered, newest-first select of the operation log and runs it for one page. Page
 * first counts the bare table, then reads the rows through OperateLogsQuery; either failure is
 * logged and ends the call. Both queries start from the same base, so they agree on the table.
 */
#include "app/admin/service/operate_logs.h"

#include <string>

#include "platform/sql/record_sql.h"

namespace app::admin::service {

namespace {
using common::models::OperateLogInfo;

platform::sql::Query operate_logs(platform::sql::Dialect dialect) {
  return platform::sql::From<OperateLogInfo>(dialect, std::string(OperateLogInfo::kTable));
}
}  // namespace

platform::sql::Query OperateLogsQuery(platform::sql::Dialect dialect, const common::dto::SysOperateLogInfoReq& req) {
  auto q = operate_logs(dialect);
  const auto column = [&q](std::string_view name) { return q.Column(OperateLogInfo::kTable, name); };
  if (!req.OperateRole.empty()) q.Where(column("OperateRole") + " = ?", {req.OperateRole});
  // The operator's text is one bound pattern: '%' and '_' in it match as wildcards.
  if (!req.ReqUrl.empty()) q.Where(column("ReqUrl") + " LIKE ?", {"%" + req.ReqUrl + "%"});
  // Times that are equal, as when both are left unset, or reversed set no time condition at all.
  if (req.OperateStartTime < req.OperateEndTime) {
    q.Where(column("OperateTime") + " >= ?", {req.OperateStartTime});
    q.Where(column("OperateTime") + " <= ?", {req.OperateEndTime});
  }
  // Unsigned 32-bit on purpose: page 0 wraps to an offset near 2^32 and an empty page.
  const uint32_t offset = (req.PageIndex - 1u) * req.PageSize;
  // Page 3 with 20 rows a page skips (3 - 1) * 20 = 40 rows.
  q.Order(column("OperateTime") + " DESC").Limit(req.PageSize).Offset(offset);
  return q;
}

common::service::Result<OperateLogPage> OperateLogs::Page(const common::dto::SysOperateLogInfoReq& req) const {
  // Counted apart from the filters, so the count can exceed what the filtered pages add up to.
  auto count = db_.Count(operate_logs(db_.dialect()), log_);
  if (!count) {
    log_.Error("QueryOperateLogs count err: " + count.error().message);
    return std::unexpected(count.error().message);
  }
  OperateLogPage page{.count = *count};
  if (auto read = db_.Find(OperateLogsQuery(db_.dialect(), req), page.list, log_); !read) {
    log_.Error("SQL执行错误: " + read.error().message);
    return std::unexpected(std::string("数据库查询失败"));
  }
  return page;
}

}  // namespace app::admin::service
