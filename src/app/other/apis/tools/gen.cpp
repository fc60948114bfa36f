#include "app/other/apis/tools/gen.h"

#include "app/other/apis/tools/request.h"
#include "app/other/models/tools/db_columns.h"
#include "app/other/models/tools/db_tables.h"
#include "common/api/api.h"
#include "common/middleware/middleware.h"

namespace app::other::apis::tools {

namespace models = app::other::models::tools;

void Gen::GetDBTableList(platform::http::Context& c) {
  common::api::Api e(c);
  const std::string& driver = common::middleware::RequestSettings(c).Database.Driver;
  if (driver == "sqlite3" || driver == "postgres") {
    e.Log().Warn(kNoCodeGeneration);
    return e.Error(403, kNoCodeGeneration);
  }
  if (!HasDb(e)) return;
  models::DBTables data;
  data.TableName = FormValue(c, "tableName").value_or("");
  const PageParams page = ReadPage(c);
  std::vector<models::DBTables> list;
  auto count = data.GetPage(common::middleware::RequestSettings(c), e.Db(), page.size, page.index, list, e.Log());
  if (!count) return AnswerFailure(e, count.error(), "GetPage error");
  e.PageOK(platform::record::to_json(list), *count, page.index, page.size, "查询成功");
}

void Gen::GetDBColumnList(platform::http::Context& c) {
  WithDb(c, [&](common::api::Api& e) {
    models::DBColumns data;
    data.TableName = FormValue(c, "tableName").value_or("");
    if (data.TableName.empty()) common::middleware::RaiseCustomError(500, models::kTableNameEmpty);
    const PageParams page = ReadPage(c);
    std::vector<models::DBColumns> list;
    auto count = data.GetPage(common::middleware::RequestSettings(c), e.Db(), page.size, page.index, list, e.Log());
    if (!count) return AnswerFailure(e, count.error(), "GetPage error");
    e.PageOK(platform::record::to_json(list), *count, page.index, page.size, "查询成功");
  });
}

}  // namespace app::other::apis::tools
