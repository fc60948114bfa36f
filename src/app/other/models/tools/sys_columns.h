// The imported columns of the generator's tables (table "sys_columns"):
// every name and flag the generator needs of one column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/models/models.h"
#include "platform/json/record.h"
#include "platform/log/log.h"
#include "platform/sql/executor.h"

namespace app::other::models::tools {

namespace rec = platform::record;

// Times without a soft-delete meaning: rows holding them are deleted for good.
struct BaseModel {
  rec::Time CreatedAt, UpdatedAt;
  std::optional<rec::Time> DeletedAt;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(BaseModel, CreatedAt, {.flags = rec::kCreatedAt}),
      BRANDEL_FIELD(BaseModel, UpdatedAt, {.flags = rec::kUpdatedAt}),
      BRANDEL_FIELD(BaseModel, DeletedAt),
  };
};

// The audit columns that the column reads leave out on request.
inline const std::vector<std::string>& ExcludedColumns() {
  static const std::vector<std::string> names = {"id",         "create_by",  "update_by",
                                                 "created_at", "updated_at", "deleted_at"};
  return names;
}

struct SysColumns : common::models::ControlBy, BaseModel {
  int64_t ColumnId = 0;
  int64_t TableId = 0;  // the owning SysTables.TableId
  std::string ColumnName, ColumnComment;
  std::string ColumnType;  // the database's full column type
  std::string GoType;      // type name in generated source
  std::string GoField;     // field name in generated source
  std::string JsonField;
  std::string IsPk, IsIncrement, IsRequired, IsInsert, IsEdit, IsList, IsQuery;  // "1" or "0"
  std::string QueryType, HtmlType, DictType;
  int64_t Sort = 0;
  std::string List;
  bool Pk = false, Required = false, SuperColumn = false, UsableColumn = false, Increment = false, Insert = false,
       Edit = false, Query = false;
  std::string Remark;
  std::string FkTableName;  // the imported table this column refers to
  std::string FkTableNameClass, FkTableNamePackage;
  std::optional<std::vector<SysColumns>> FkCol;  // never filled
  std::string FkLabelId, FkLabelName;

  static constexpr std::string_view kTable = "sys_columns";

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{
          BRANDEL_FIELD(SysColumns, ColumnId, {.flags = rec::kKey | rec::kAutoIncrement}),
          BRANDEL_FIELD(SysColumns, TableId),
          BRANDEL_FIELD(SysColumns, ColumnName, {.size = 128}),
          BRANDEL_FIELD(SysColumns, ColumnComment, {.size = 128}),
          BRANDEL_FIELD(SysColumns, ColumnType, {.size = 128}),
          BRANDEL_FIELD(SysColumns, GoType, {.size = 128}),
          BRANDEL_FIELD(SysColumns, GoField, {.size = 128}),
          BRANDEL_FIELD(SysColumns, JsonField, {.size = 128}),
          BRANDEL_FIELD(SysColumns, IsPk, {.size = 4}),
          BRANDEL_FIELD(SysColumns, IsIncrement, {.size = 4}),
          BRANDEL_FIELD(SysColumns, IsRequired, {.size = 4}),
          BRANDEL_FIELD(SysColumns, IsInsert, {.size = 4}),
          BRANDEL_FIELD(SysColumns, IsEdit, {.size = 4}),
          BRANDEL_FIELD(SysColumns, IsList, {.size = 4}),
          BRANDEL_FIELD(SysColumns, IsQuery, {.size = 4}),
          BRANDEL_FIELD(SysColumns, QueryType, {.size = 128}),
          BRANDEL_FIELD(SysColumns, HtmlType, {.size = 128}),
          BRANDEL_FIELD(SysColumns, DictType, {.size = 128}),
          BRANDEL_FIELD(SysColumns, Sort),
          BRANDEL_FIELD(SysColumns, List, {.size = 1}),
          BRANDEL_FIELD(SysColumns, Pk, {.size = 1}),
          BRANDEL_FIELD(SysColumns, Required, {.size = 1}),
          BRANDEL_FIELD(SysColumns, SuperColumn, {.size = 1}),
          BRANDEL_FIELD(SysColumns, UsableColumn, {.size = 1}),
          BRANDEL_FIELD(SysColumns, Increment, {.size = 1}),
          BRANDEL_FIELD(SysColumns, Insert, {.size = 1}),
          BRANDEL_FIELD(SysColumns, Edit, {.size = 1}),
          BRANDEL_FIELD(SysColumns, Query, {.size = 1}),
          BRANDEL_FIELD(SysColumns, Remark, {.size = 255}),
          BRANDEL_FIELD(SysColumns, FkTableName),
          BRANDEL_FIELD(SysColumns, FkTableNameClass),
          BRANDEL_FIELD(SysColumns, FkTableNamePackage),
          BRANDEL_FIELD(SysColumns, FkCol),
          BRANDEL_FIELD(SysColumns, FkLabelId),
          BRANDEL_FIELD(SysColumns, FkLabelName, {.size = 255}),
      },
      // The MySQL seed spells the changer's column "update_By", which MySQL
      // matches to update_by; PostgreSQL would not.
      ControlBy::kFields, BaseModel::kFields);

  // The columns of table TableId; with `exclude`, the audit columns left out.
  static platform::sql::Result<std::vector<SysColumns>> GetList(platform::sql::Executor& db, int64_t table_id,
                                                                bool exclude, const platform::log::Logger& log);
  // Inserts this column (created by 0); the new ColumnId is written back.
  platform::sql::Result<void> Create(platform::sql::Executor& db, const platform::log::Logger& log);
  // Writes this column's non-zero fields (changed by 0) onto its stored row;
  // a column without a stored row is passed over.
  platform::sql::Result<void> Update(platform::sql::Executor& db, const platform::log::Logger& log);
};

}  // namespace app::other::models::tools
