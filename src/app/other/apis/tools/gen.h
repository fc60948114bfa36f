// The two pages of the generator's schema: its tables not yet imported and
// the columns of one of them ("/db").
#pragma once

#include "platform/http/context.h"

namespace app::other::apis::tools {

inline constexpr std::string_view kNoCodeGeneration = "对不起，sqlite3 或 postgres 不支持代码生成！";

struct Gen {
  // "/db/tables/page": the schema's tables not yet imported ("tableName" picks one).
  void GetDBTableList(platform::http::Context& c);
  // "/db/columns/page": the columns of the table "tableName".
  void GetDBColumnList(platform::http::Context& c);
};

}  // namespace app::other::apis::tools
