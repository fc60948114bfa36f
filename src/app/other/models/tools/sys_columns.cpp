/*
 * Reads, inserts and updates the rows of sys_columns through the record layer. Each method works
 * on the executor it is given, which lets SysTables pass in its transaction and have the column
 * writes stand or fall with the table's.
 */
#include "app/other/models/tools/sys_columns.h"

#include "platform/sql/record_sql.h"

namespace app::other::models::tools {

namespace sql = platform::sql;

sql::Result<std::vector<SysColumns>> SysColumns::GetList(sql::Executor& db, int64_t table_id, bool exclude,
                                                         const platform::log::Logger& log) {
  sql::Query q = sql::From<SysColumns>(db.dialect(), std::string(kTable));
  q.Where(q.Column(std::string(kTable), "table_id") + " = ?", {table_id});
  if (exclude) q.Where(q.Column(std::string(kTable), "column_name") + " NOT IN (?)", {ExcludedColumns()});
  std::vector<SysColumns> list;
  if (auto read = db.Find(q, list, log); !read) return std::unexpected(read.error());
  return list;
}

sql::Result<void> SysColumns::Create(sql::Executor& db, const platform::log::Logger& log) {
  CreateBy = 0;
  return db.Create(std::string(kTable), *this, log);
}

sql::Result<void> SysColumns::Update(sql::Executor& db, const platform::log::Logger& log) {
  sql::Query q = sql::From<SysColumns>(db.dialect(), std::string(kTable));
  q.WhereKey(ColumnId);
  SysColumns stored;
  if (auto read = db.First(q, stored, log); !read) {
    // Only the existence of the row matters here, as the content of `stored` is not used. A
    // missing row counts as success, so SysTables::Update carries on with its next column, while
    // other read errors end the call.
    if (read.error().NotFound()) return {};
    return std::unexpected(read.error());
  }
  UpdateBy = 0;
  if (auto written = db.Updates(q, *this, log); !written) return std::unexpected(written.error());
  return {};
}

}  // namespace app::other::models::tools
