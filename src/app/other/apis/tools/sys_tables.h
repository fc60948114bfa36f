// The imported tables of the generator ("/sys/tables", "/gen/tabletree"):
// import from the generator's schema, list, read, edit and delete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/other/models/tools/schema.h"
#include "app/other/models/tools/sys_tables.h"
#include "platform/http/context.h"
#include "platform/sql/executor.h"

namespace app::other::apis::tools {

// The author of every imported table.
inline constexpr std::string_view DefaultFunctionAuthor = "brandel";

struct SysTable {
  // "/sys/tables/page": "tableName" and "tableComment" filter (exact).
  void GetPage(platform::http::Context& c);
  // "/sys/tables/info/:tableId": the table and its columns without the audit ones.
  void Get(platform::http::Context& c);
  // "/sys/tables/info": as Get, the table chosen by "tableName" (none: the first).
  void GetSysTablesInfo(platform::http::Context& c);
  // "/gen/tabletree": every table with all its columns.
  void GetSysTablesTree(platform::http::Context& c);
  // POST "/sys/tables/info": imports each table of "tables" (names joined by ",").
  void Insert(platform::http::Context& c);
  // PUT "/sys/tables/info": the body's table and columns.
  void Update(platform::http::Context& c);
  // DELETE "/sys/tables/info/:tableId": the tables of the ids joined by ",".
  void Delete(platform::http::Context& c);
};

// The table record, with its columns, that the import makes of the table
// names[index] of the generator's schema, with every name and flag derived.
app::other::models::tools::Result<app::other::models::tools::SysTables> genTableInit(
    const common::global::Settings& settings, platform::sql::Executor& db, const std::vector<std::string>& names,
    size_t index, const platform::log::Logger& log);

}  // namespace app::other::apis::tools
