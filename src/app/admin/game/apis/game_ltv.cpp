/*
 * Answers the LTV rows and their total, read by a service made for the request.
 */
#include "app/admin/game/apis/game_ltv.h"

#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

namespace {
// The client gets this fixed text; the underlying error goes to the log.
constexpr FailureAnswer kLtvFault = FailureAnswer::Fixed("获取 LTV 数据失败").Logged().RefusalsAsBadRequest();
}  // namespace

void LtvFigures::GetLTVData(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kLtvFault, "", [&](Api&) { return ListAndTotal(logs().Ltv()); });
}

}  // namespace app::admin::game::apis
