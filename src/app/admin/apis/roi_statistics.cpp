/*
 * Serves pages of the operation log and the simple daily dashboard. The log query runs through
 * ServeGame, with a body reader and a lambda that works on the request's console database. The
 * dashboard skips that path and answers directly from the dashboard service.
 */
#include "app/admin/apis/roi_statistics.h"

#include "app/admin/apis/game_answer.h"
#include "app/admin/game/areas/dashboard_service.h"
#include "app/admin/service/operate_logs.h"
#include "platform/http/response.h"

namespace app::admin::apis {

namespace {
// Logs a failed bind and passes the result on unchanged, so ServeGame still sees the error.
auto operate_log_body(platform::http::Context& c) {
  auto req = BindJsonRecord<common::dto::SysOperateLogInfoReq>(c, NullBody::kRefused);
  if (!req) c.Log().Warn("QueryOperateLogs bind err: " + req.error());
  return req;
}
}  // namespace

void RoiStatistics::QueryOperateLogs(platform::http::Context& c) {
  ServeGame(c, FailureAnswer::ErrorText(), operate_log_body,
            [&](GameApi& e, const common::dto::SysOperateLogInfoReq& req) -> Result<PageReply> {
              // The operation log lives in the request's console database.
              if (e.HasErrors()) {
                // Errors gathered while the request was set up are checked before Db() is used,
                // since the log service needs that handle.
                e.Log().Error(e.ErrorText());
                return game::areas::Fault(e.ErrorText());
              }
              auto page = service::OperateLogs(e.Db(), e.Log()).Page(req);
              if (!page) return game::areas::Fault(page.error());
              // The index and size in the reply are those of the bound request, not values taken
              // from the page.
              return PageReply{platform::record::list_or_null(page->list), page->count, req.PageIndex, req.PageSize};
            });
}

void RoiStatistics::QuerySimpleDailyDashboard(platform::http::Context& c) {
  // No console database handle is taken: the figures live in the game's store.
  platform::http::response::OK(c, platform::record::to_json(dashboard.GetSimpleDailyDashBoard("")), "查询成功");
}

}  // namespace app::admin::apis
