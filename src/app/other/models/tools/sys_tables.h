// The imported tables of the generator (table "sys_tables"): every name and
// flag the generator needs of one database table, with its columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/other/models/tools/sys_columns.h"
#include "common/models/models.h"
#include "common/service/error.h"
#include "platform/json/record.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"

namespace app::other::models::tools {

// The tree options of a table; never stored.
struct Params {
  std::string TreeCode, TreeParentCode, TreeName;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(Params, TreeCode),
      BRANDEL_FIELD(Params, TreeParentCode),
      BRANDEL_FIELD(Params, TreeName),
  };
};

struct SysTables : common::models::ControlBy, common::models::ModelTime {
  int64_t TableId = 0;
  std::string TBName;    // the database table's name
  std::string MLTBName;  // working copy: TBName with "_" as "-"
  std::string TableComment, ClassName, TplCategory, PackageName, ModuleName, ModuleFrontName, BusinessName,
      FunctionName, FunctionAuthor, PkColumn, PkGoField, PkJsonField, Options, TreeCode, TreeParentCode, TreeName;
  bool Tree = false, Crud = false;
  std::string Remark;
  int64_t IsDataScope = 0, IsActions = 0;
  int64_t IsAuth = 0;  // 2: the generated routes go without the role check
  std::string IsLogicalDelete;
  bool LogicalDelete = false;
  std::string LogicalDeleteColumn;
  std::string DataScope;
  tools::Params Params;
  std::optional<std::vector<SysColumns>> Columns;  // filled by the reads that say so, null otherwise
  // The time keys of ModelTime and of this record's second time part cancel
  // each other out in JSON: neither is written. What stays of that part is
  // its deletion time, which nothing sets.
  std::optional<rec::Time> DeletedAtShown;

  static constexpr std::string_view kTable = "sys_tables";

  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysTables, TableId, {.flags = rec::kKey | rec::kAutoIncrement}),
      BRANDEL_FIELD(SysTables, TBName, {.json = "tableName", .column = "table_name", .size = 255}),
      BRANDEL_FIELD(SysTables, MLTBName, {.flags = rec::kNoJson | rec::kNoColumn}),
      BRANDEL_FIELD(SysTables, TableComment, {.size = 255}),
      BRANDEL_FIELD(SysTables, ClassName, {.size = 255}),
      BRANDEL_FIELD(SysTables, TplCategory, {.size = 255}),
      BRANDEL_FIELD(SysTables, PackageName, {.size = 255}),
      BRANDEL_FIELD(SysTables, ModuleName, {.size = 255}),
      BRANDEL_FIELD(SysTables, ModuleFrontName, {.size = 255, .comment = "前端文件名"}),
      BRANDEL_FIELD(SysTables, BusinessName, {.size = 255}),
      BRANDEL_FIELD(SysTables, FunctionName, {.size = 255}),
      BRANDEL_FIELD(SysTables, FunctionAuthor, {.size = 255}),
      BRANDEL_FIELD(SysTables, PkColumn, {.size = 255}),
      BRANDEL_FIELD(SysTables, PkGoField, {.size = 255}),
      BRANDEL_FIELD(SysTables, PkJsonField, {.size = 255}),
      BRANDEL_FIELD(SysTables, Options, {.size = 255}),
      BRANDEL_FIELD(SysTables, TreeCode, {.size = 255}),
      BRANDEL_FIELD(SysTables, TreeParentCode, {.size = 255}),
      BRANDEL_FIELD(SysTables, TreeName, {.size = 255}),
      BRANDEL_FIELD(SysTables, Tree, {.size = 1}),
      BRANDEL_FIELD(SysTables, Crud, {.size = 1}),
      BRANDEL_FIELD(SysTables, Remark, {.size = 255}),
      BRANDEL_FIELD(SysTables, IsDataScope, {.size = 1}),
      BRANDEL_FIELD(SysTables, IsActions, {.size = 1}),
      BRANDEL_FIELD(SysTables, IsAuth, {.size = 1}),
      BRANDEL_FIELD(SysTables, IsLogicalDelete, {.size = 1}),
      BRANDEL_FIELD(SysTables, LogicalDelete, {.size = 1}),
      BRANDEL_FIELD(SysTables, LogicalDeleteColumn, {.size = 128}),
      rec::field(&ModelTime::CreatedAt, "CreatedAt", {.flags = rec::kCreatedAt | rec::kNoJson}),
      rec::field(&ModelTime::UpdatedAt, "UpdatedAt", {.flags = rec::kUpdatedAt | rec::kNoJson}),
      rec::field(&ModelTime::DeletedAt, "DeletedAt", {.flags = rec::kDeletedAt | rec::kNoJson}),
      rec::field(&ControlBy::CreateBy, "CreateBy", {.json = "createBy"}),
      rec::field(&ControlBy::UpdateBy, "UpdateBy", {.json = "updateBy"}),
      BRANDEL_FIELD(SysTables, DataScope, {.flags = rec::kNoColumn}),
      BRANDEL_FIELD(SysTables, Params, {.flags = rec::kNoColumn}),
      BRANDEL_FIELD(SysTables, Columns, {.flags = rec::kNoColumn}),
      BRANDEL_FIELD(SysTables, DeletedAtShown, {.json = "deletedAt", .flags = rec::kNoColumn}),
  };

  // A page of the tables matching the set ones of TBName and TableComment
  // (exact), without columns, and the count of all.
  platform::sql::Result<common::service::Page<SysTables>> GetPage(platform::sql::Executor& db, int64_t page_size,
                                                                  int64_t page_index,
                                                                  const platform::log::Logger& log) const;
  // The first table (lowest id) matching the set ones of TBName, TableId and
  // TableComment, read into this record with its columns.
  platform::sql::Result<void> Get(platform::sql::Executor& db, bool exclude, const platform::log::Logger& log);
  // Every table matching the same conditions, each with all its columns;
  // a failing column read ends it with that error.
  platform::sql::Result<std::vector<SysTables>> GetTree(platform::sql::Executor& db,
                                                        const platform::log::Logger& log) const;
  // Inserts the table (created by 0) and then its columns under the new id,
  // in one transaction: a column that cannot be stored takes the table row
  // with it.
  platform::sql::Result<void> Create(platform::sql::Database& db, const platform::log::Logger& log);
  // Writes the table's non-zero fields and then each column's (foreign-key
  // names filled in first) in one transaction; nothing stays of a request
  // with a failing write.
  platform::sql::Result<void> Update(platform::sql::Database& db, const platform::log::Logger& log);
  // Deletes for good the tables of `ids` and their columns, in one transaction.
  static platform::sql::Result<void> BatchDelete(platform::sql::Database& db, const std::vector<int64_t>& ids,
                                                 const platform::log::Logger& log);

 private:
  platform::sql::Query matching(platform::sql::Dialect dialect) const;
};

}  // namespace app::other::models::tools
