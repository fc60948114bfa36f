/*
 * Answers two paged listings of a database schema: its tables and one table's columns. Each
 * handler gives ServeTool a binding step, a failure answer and a function that reads the table
 * name and page from the request, queries through the model and turns the rows into a page reply.
 * The table listing brings its own binding step to refuse sqlite3 and postgres; the column listing
 * uses the shared kToolDb.
 */
#include "app/other/apis/tools/gen.h"

#include "app/other/apis/tools/request.h"
#include "app/other/models/tools/db_columns.h"
#include "app/other/models/tools/db_tables.h"
#include "common/middleware/middleware.h"

namespace app::other::apis::tools {

namespace models = app::other::models::tools;

void Gen::GetDBTableList(platform::http::Context& c) {
  // The driver is refused before a missing handle is answered, though the
  // handle is taken (and a missing one logged) first.
  auto bind = [](common::api::Api& e) -> std::optional<common::api::NoRequest> {
    e.OpenDb();
    const std::string& driver = common::middleware::RequestSettings(e.Context()).Database.Driver;
    if (driver == "sqlite3" || driver == "postgres") {
      common::api::FailureAnswer::Fixed(kNoCodeGeneration)
          .Code(403)
          .LoggedAsWarning("%s")
          .Answer(e, std::string(kNoCodeGeneration));
      // The refusal has been answered above, so no request is handed on.
      return std::nullopt;
    }
    if (!common::api::Bound(e, *kToolDb.no_db)) return std::nullopt;
    return common::api::NoRequest{};
  };
  ServeTool(c, bind, ToolFailure("GetPage error, %s"), "", [&](common::api::Api& e) {
    models::DBTables data;
    // A missing name stays empty here and goes to the model as it is, while the column listing
    // refuses it.
    data.TableName = FormValue(c, "tableName").value_or("");
    const PageParams page = ReadPage(c);
    return data.GetPage(common::middleware::RequestSettings(c), e.Db(), page.size, page.index, e.Log())
        .transform([&](const common::service::Page<models::DBTables>& rows) {
          return common::api::Reply::Page(platform::record::to_json(rows.list), rows.count, page.index, page.size);
        });
  });
}

void Gen::GetDBColumnList(platform::http::Context& c) {
  ServeTool(c, kToolDb, ToolFailure("GetPage error, %s"), "", [&](common::api::Api& e) {
    models::DBColumns data;
    data.TableName = FormValue(c, "tableName").value_or("");
    if (data.TableName.empty()) common::middleware::RaiseCustomError(500, models::kTableNameEmpty);
    const PageParams page = ReadPage(c);
    // The rows are turned into a reply only on success; an error passes through transform
    // unchanged.
    return data.GetPage(common::middleware::RequestSettings(c), e.Db(), page.size, page.index, e.Log())
        .transform([&](const common::service::Page<models::DBColumns>& rows) {
          return common::api::Reply::Page(platform::record::to_json(rows.list), rows.count, page.index, page.size);
        });
  });
}

}  // namespace app::other::apis::tools
