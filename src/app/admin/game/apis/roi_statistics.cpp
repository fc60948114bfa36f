/*
 * Answers the paged operation log and today's dashboard figures. The log request goes through a
 * body reader and the console database, so its handler looks at the errors recorded on the request
 * before it queries; the dashboard handler has no body to bind and converts what its service
 * returns.
 */
#include "app/admin/game/apis/roi_statistics.h"

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/areas/dashboard_service.h"
#include "app/admin/service/operate_logs.h"

namespace app::admin::game::apis {

namespace {
// The operation log lives in the request's console database, taken first.
constexpr auto kOperateLogBody = Body{[](const platform::http::Context& c) {
                                        auto req =
                                            BindJsonRecord<common::dto::SysOperateLogInfoReq>(c, NullBody::kRefused);
                                        // Logging does not end the request; the unbound result is
                                        // still returned and becomes the refusal.
                                        if (!req) c.Log().Warn("QueryOperateLogs bind err: " + req.error().text);
                                        return req;
                                      },
                                      std::nullopt, true};
}  // namespace

void RoiStatistics::QueryOperateLogs(platform::http::Context& c) const {
  Serve(c, kOperateLogBody, kGameFailure, "",
        [&](Api& e, const common::dto::SysOperateLogInfoReq& req) -> Result<Reply> {
          // An error recorded before this point ends the request here, ahead of the first use of
          // e.Db().
          if (e.HasErrors()) {
            e.Log().Error(e.ErrorText());
            return common::service::Fault(e.ErrorText());
          }
          // The list and count come from the query, while the page index and size are repeated
          // from the request.
          return service::OperateLogs(e.Db(), e.Log()).Page(req).transform([&](const auto& page) {
            return Reply::Page(platform::record::list_or_null(page.list), page.count, req.PageIndex, req.PageSize);
          });
        });
}

void RoiStatistics::QuerySimpleDailyDashboard(platform::http::Context& c) const {
  // No console database handle is taken: the figures live in the game's store.
  Serve(c, common::api::kNoRequest, kGameFailure, "查询成功", [&](Api&) -> Result<boost::json::value> {
    return platform::record::to_json(dashboard().GetSimpleDailyDashBoard(""));
  });
}

}  // namespace app::admin::game::apis
