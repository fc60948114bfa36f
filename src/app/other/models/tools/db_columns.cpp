/*
 * Reads the column descriptions of one table from information_schema, either as one page with a
 * total or as the whole list. Both reads pass the driver test first and then turn down an empty
 * TableName, so neither sends a statement without a table to look for. The record acts only as the
 * filter: its TableName is bound into the statement, and the results come back as new records
 * while this one stays unchanged.
 */
#include "app/other/models/tools/db_columns.h"

namespace app::other::models::tools {

namespace sql = platform::sql;

Result<common::service::Page<DBColumns>> DBColumns::GetPage(const common::global::Settings& settings, sql::Executor& db,
                                                            int64_t page_size, int64_t page_index,
                                                            const platform::log::Logger& log) const {
  return RequireMysql(settings).and_then([&]() -> Result<common::service::Page<DBColumns>> {
    if (TableName.empty()) return common::service::Fault(std::string(kTableNameEmpty));
    const std::string where = " FROM information_schema.`COLUMNS` WHERE table_schema = ? AND TABLE_NAME = ?";
    // The values follow the order of the two placeholders, schema before table. Rows and count
    // share this text and these values, so the total speaks of the same set the page is cut from.
    const std::vector<sql::Value> params{GenSchema(settings), TableName};
    return ReadPage<DBColumns>(
        db, {"SELECT " + SelectList<DBColumns>() + where + PageClause(page_size, page_index), params},
        {"SELECT count(*)" + where, params}, log);
  });
}

Result<std::vector<DBColumns>> DBColumns::GetList(const common::global::Settings& settings, sql::Executor& db,
                                                  const platform::log::Logger& log) const {
  return RequireMysql(settings).and_then([&]() -> Result<std::vector<DBColumns>> {
    if (TableName.empty()) return common::service::Fault(std::string(kTableNameEmpty));
    return ReadRows<DBColumns>(db,
                               {"SELECT " + SelectList<DBColumns>() +
                                    " FROM information_schema.columns WHERE table_schema = ? AND TABLE_NAME = ? "
                                    "ORDER BY ORDINAL_POSITION ASC",
                                {GenSchema(settings), TableName}},
                               log);
  });
}

}  // namespace app::other::models::tools
