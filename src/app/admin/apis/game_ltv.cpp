/*
 * Answers the LTV figures as one object holding the rows and their total.
 */
#include "app/admin/apis/game_ltv.h"

#include "app/admin/apis/game_answer.h"
#include "app/admin/game/dao/ltv.h"
#include "platform/json/record.h"

namespace app::admin::apis {

namespace {
constexpr FailureAnswer kLtvFault = FailureAnswer::Fixed("获取 LTV 数据失败").Logged();
}  // namespace

void LtvFigures::GetLTVData(platform::http::Context& c) {
  ServeGame(c, kLtvFault, [&](GameApi&) -> Result<Reply> {
    auto page = game::dao::globalAccountDao::GetLTVData(global);
    // Wrapping the error as a fault sends it to kLtvFault instead of the HTTP 400 given to
    // refusals.
    if (!page) return game::areas::Fault(page.error());
    boost::json::object data;
    // An empty list goes out as null, with `total` still beside it.
    data["list"] = platform::record::list_or_null(page->list);
    data["total"] = page->total;
    return Reply{std::move(data), "查询成功"};
  });
}

}  // namespace app::admin::apis
