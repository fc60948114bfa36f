#include "app/other/models/tools/schema.h"

#include "common/dto/pagination.h"
#include "common/global/settings.h"

namespace app::other::models::tools {

Result<> RequireMysql(const common::global::Settings& settings) {
  if (settings.Database.Driver != "mysql") return common::service::Refused(std::string(kOnlyMysql));
  return {};
}

std::string GenSchema(const common::global::Settings& settings) { return settings.Gen.DBName; }

std::string PageClause(int64_t page_size, int64_t page_index) {
  // A negative size reads as no limit, as everywhere in the record layer;
  // MySQL has no OFFSET without a LIMIT.
  const std::string limit = page_size < 0 ? "18446744073709551615" : std::to_string(page_size);
  return " LIMIT " + limit + " OFFSET " + std::to_string(common::dto::PageOffset(page_size, page_index));
}

Result<int64_t> ReadCount(platform::sql::Executor& db, const platform::sql::Statement& st,
                          const platform::log::Logger& log) {
  int64_t count = 0;
  auto read = db.Raw(
      st, [&count](const platform::sql::Row& row) { count = row.Int(0); }, log);
  if (!read) return std::unexpected(FailureOf(read.error()));
  return count;
}

}  // namespace app::other::models::tools
