// One column of a table of the generator's schema, as
// information_schema.columns holds it.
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

// Every field is text. information_schema is full of NULLs
// (CHARACTER_MAXIMUM_LENGTH of numbers, CHARACTER_SET_NAME, COLUMN_DEFAULT):
// they read as the empty text.
struct DBColumns {
  std::string TableSchema, TableName, ColumnName, ColumnDefault, IsNullable, DataType, CharacterMaximumLength,
      CharacterSetName, ColumnType, ColumnKey, Extra, ColumnComment;

  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(DBColumns, TableSchema, {.column = "TABLE_SCHEMA"}),
      BRANDEL_FIELD(DBColumns, TableName, {.column = "TABLE_NAME"}),
      BRANDEL_FIELD(DBColumns, ColumnName, {.column = "COLUMN_NAME"}),
      BRANDEL_FIELD(DBColumns, ColumnDefault, {.column = "COLUMN_DEFAULT"}),
      BRANDEL_FIELD(DBColumns, IsNullable, {.column = "IS_NULLABLE"}),
      BRANDEL_FIELD(DBColumns, DataType, {.column = "DATA_TYPE"}),
      BRANDEL_FIELD(DBColumns, CharacterMaximumLength, {.column = "CHARACTER_MAXIMUM_LENGTH"}),
      BRANDEL_FIELD(DBColumns, CharacterSetName, {.column = "CHARACTER_SET_NAME"}),
      BRANDEL_FIELD(DBColumns, ColumnType, {.column = "COLUMN_TYPE"}),
      BRANDEL_FIELD(DBColumns, ColumnKey, {.column = "COLUMN_KEY"}),
      BRANDEL_FIELD(DBColumns, Extra, {.column = "EXTRA"}),
      BRANDEL_FIELD(DBColumns, ColumnComment, {.column = "COLUMN_COMMENT"}),
  };

  // The columns of the table TableName: a page of them and the count of all.
  Result<common::service::Page<DBColumns>> GetPage(const common::global::Settings& settings,
                                                   platform::sql::Executor& db, int64_t page_size, int64_t page_index,
                                                   const platform::log::Logger& log) const;
  // Every column of the table TableName, in their order in the table.
  Result<std::vector<DBColumns>> GetList(const common::global::Settings& settings, platform::sql::Executor& db,
                                         const platform::log::Logger& log) const;
};

}  // namespace app::other::models::tools
