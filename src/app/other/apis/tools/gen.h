// The two pages of the generator's schema: its tables not yet imported and
// the columns of one of them ("/db"); and the generator itself ("/gen"),
// which renders the templates under template/ of the working folder with one
// imported table: as a preview, as source files of a console area and its
// front-end pages, as a migration version that creates the area's menus, or
// as those menus stored at once.
#pragma once

#include <boost/json.hpp>

#include "app/other/models/tools/sys_tables.h"
#include "common/api/api.h"
#include "common/service/error.h"
#include "platform/http/context.h"

namespace app::other::apis::tools {

inline constexpr std::string_view kNoCodeGeneration = "对不起，sqlite3 或 postgres 不支持代码生成！";

struct Gen {
  // "/db/tables/page": the schema's tables not yet imported ("tableName" picks one).
  void GetDBTableList(platform::http::Context& c);
  // "/db/columns/page": the columns of the table "tableName".
  void GetDBColumnList(platform::http::Context& c);

  // "/gen/preview/:tableId": the seven rendered source texts by template name.
  void Preview(platform::http::Context& c);
  // "/gen/toproject/:tableId": the seven texts written to their files.
  void GenCode(platform::http::Context& c);
  // "/gen/apitofile/:tableId": a new migration version that creates the menus.
  void GenApiToFile(platform::http::Context& c);
  // "/gen/todb/:tableId": the table's directory, page and four buttons stored as menus.
  void GenMenuAndApi(platform::http::Context& c);

  // Writes the seven files of `tab`; a failure is logged.
  common::service::Result<> NOActionsGen(common::api::Api& e, app::other::models::tools::SysTables& tab);
  // Writes the migration version of `tab`; a failure is logged.
  common::service::Result<> genApiToFile(common::api::Api& e, app::other::models::tools::SysTables& tab);

 private:
  // Stores the menus of the path's "tableId"; a failure is logged.
  common::service::Result<boost::json::value> store_menus(common::api::Api& e);
};

}  // namespace app::other::apis::tools
