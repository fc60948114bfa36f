/*
 * Lists the tables of the generator's schema that have no row in sys_tables, and reads the
 * description of a single table by name. Both go through information_schema after the driver test.
 * GetPage treats TableName as an optional filter and leaves the record alone, while Get demands it
 * and overwrites the record with what it finds.
 */
#include "app/other/models/tools/db_tables.h"

#include "platform/sql/dialect.h"

namespace app::other::models::tools {

namespace sql = platform::sql;

Result<common::service::Page<DBTables>> DBTables::GetPage(const common::global::Settings& settings, sql::Executor& db,
                                                          int64_t page_size, int64_t page_index,
                                                          const platform::log::Logger& log) const {
  return RequireMysql(settings).and_then([&]() -> Result<common::service::Page<DBTables>> {
    // This one name is used twice below: as quoted text in front of sys_tables and as the bound
    // value for table_schema.
    const std::string schema = GenSchema(settings);
    // The schema is an identifier here and cannot be bound: it is quoted, its
    // back-quotes doubled. A NULL table_name would make NOT IN match nothing.
    std::string where =
        " FROM information_schema.tables WHERE table_schema = ? AND TABLE_NAME NOT IN (SELECT table_name FROM " +
        sql::Quote(sql::Dialect::kMysql, schema) + ".sys_tables WHERE table_name IS NOT NULL)";
    std::vector<sql::Value> params{schema};
    // Text and value are added together and before either statement is built, so placeholders and
    // values stay in step for the rows as well as for the count.
    if (!TableName.empty()) {
      where += " AND TABLE_NAME = ?";
      params.emplace_back(TableName);
    }
    return ReadPage<DBTables>(db,
                              {"SELECT " + SelectList<DBTables>() + where + PageClause(page_size, page_index), params},
                              {"SELECT count(*)" + where, params}, log);
  });
}

Result<> DBTables::Get(const common::global::Settings& settings, sql::Executor& db, const platform::log::Logger& log) {
  return RequireMysql(settings).and_then([&]() -> Result<> {
    if (TableName.empty()) return common::service::Fault(std::string(kTableNameEmpty));
    return ReadRows<DBTables>(db,
                              {"SELECT " + SelectList<DBTables>() +
                                   " FROM information_schema.tables WHERE table_schema = ? AND TABLE_NAME = ? LIMIT 1",
                               {GenSchema(settings), TableName}},
                              log)
        .and_then([this](std::vector<DBTables> rows) -> Result<> {
          // The record is replaced only once a row has arrived, so after a failed read or an
          // unknown table it keeps its former content.
          if (rows.empty()) return common::service::Fault(sql::kRecordNotFound);
          *this = std::move(rows.front());
          return {};
        });
  });
}

}  // namespace app::other::models::tools
