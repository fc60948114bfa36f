// One table of the generator's schema, as information_schema.tables holds it.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "app/other/models/tools/schema.h"
#include "platform/json/record.h"
#include "platform/log/log.h"
#include "platform/sql/executor.h"

namespace app::other::models::tools {

// Every field is text; a NULL of information_schema (UPDATE_TIME of most
// tables) reads as the empty text.
struct DBTables {
  std::string TableName, Engine, TableRows, TableCollation, CreateTime, UpdateTime, TableComment;

  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(DBTables, TableName, {.column = "TABLE_NAME"}),
      BRANDEL_FIELD(DBTables, Engine, {.column = "ENGINE"}),
      BRANDEL_FIELD(DBTables, TableRows, {.column = "TABLE_ROWS"}),
      BRANDEL_FIELD(DBTables, TableCollation, {.column = "TABLE_COLLATION"}),
      BRANDEL_FIELD(DBTables, CreateTime, {.column = "CREATE_TIME"}),
      BRANDEL_FIELD(DBTables, UpdateTime, {.column = "UPDATE_TIME"}),
      BRANDEL_FIELD(DBTables, TableComment, {.column = "TABLE_COMMENT"}),
  };

  // The tables of the schema not yet imported into sys_tables (only the one
  // named TableName when it is set): a page of them and the count of all.
  Result<common::service::Page<DBTables>> GetPage(const common::global::Settings& settings, platform::sql::Executor& db,
                                                  int64_t page_size, int64_t page_index,
                                                  const platform::log::Logger& log) const;
  // Reads the schema's table named TableName into this record.
  Result<> Get(const common::global::Settings& settings, platform::sql::Executor& db, const platform::log::Logger& log);
};

}  // namespace app::other::models::tools
