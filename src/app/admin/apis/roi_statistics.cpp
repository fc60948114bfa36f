#include "app/admin/apis/roi_statistics.h"

#include <vector>

#include "app/admin/apis/game_request.h"
#include "app/admin/game/areas/dashboard_service.h"
#include "common/api/api.h"
#include "common/models/operate_log_info.h"
#include "platform/http/response.h"
#include "platform/sql/database.h"
#include "platform/sql/record_sql.h"

namespace app::admin::apis {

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
  if (req.OperateStartTime < req.OperateEndTime) {
    q.Where(column("OperateTime") + " >= ?", {req.OperateStartTime});
    q.Where(column("OperateTime") + " <= ?", {req.OperateEndTime});
  }
  // Unsigned 32-bit on purpose: page 0 wraps to an offset near 2^32 and an empty page.
  const uint32_t offset = (req.PageIndex - 1u) * req.PageSize;
  q.Order(column("OperateTime") + " DESC").Limit(req.PageSize).Offset(offset);
  return q;
}

void RoiStatistics::QueryOperateLogs(platform::http::Context& c) {
  common::api::Api e(c);
  auto req = BindJsonRecord<common::dto::SysOperateLogInfoReq>(c, NullBody::kRefused);
  if (!req) {
    e.Log().Warn("QueryOperateLogs bind err: " + req.error());
    return AbortBadRequest(c, kInvalidRequestData);
  }
  if (e.Failed()) return;
  auto& db = e.Db();
  auto count = db.Count(operate_logs(db.dialect()), e.Log());
  if (!count) {
    e.Log().Error("QueryOperateLogs count err: " + count.error().message);
    return e.Error(500, count.error().message);
  }
  std::vector<OperateLogInfo> rows;
  if (auto read = db.Find(OperateLogsQuery(db.dialect(), *req), rows, e.Log()); !read) {
    e.Log().Error("SQL执行错误: " + read.error().message);
    return e.Error(500, "数据库查询失败");
  }
  e.PageOK(platform::record::list_or_null(rows), *count, req->PageIndex, req->PageSize, "查询成功");
}

void RoiStatistics::QuerySimpleDailyDashboard(platform::http::Context& c) {
  // No console database handle is taken: the figures live in the game's store.
  platform::http::response::OK(c, platform::record::to_json(dashboard.GetSimpleDailyDashBoard("")), "查询成功");
}

}  // namespace app::admin::apis
