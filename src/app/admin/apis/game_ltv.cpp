#include "app/admin/apis/game_ltv.h"

#include "app/admin/game/dao/ltv.h"
#include "common/api/api.h"
#include "platform/json/record.h"

namespace app::admin::apis {

void LtvFigures::GetLTVData(platform::http::Context& c) {
  common::api::Api e(c);
  auto page = game::dao::globalAccountDao::GetLTVData(global);
  if (!page) {
    e.Log().Error(page.error());
    return e.Error(500, "获取 LTV 数据失败");
  }
  boost::json::object data;
  data["list"] = platform::record::list_or_null(page->list);
  data["total"] = page->total;
  e.OK(std::move(data), "查询成功");
}

}  // namespace app::admin::apis
