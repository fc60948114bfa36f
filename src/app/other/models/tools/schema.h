// What the reads of the generator's schema share: their failure value, the
// driver test that guards them and the paging they render.
//
// The generator's schema (settings `gen.dbname`) is a MySQL schema read
// through information_schema; on any other console database driver there is
// nothing to read.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/global/settings.h"
#include "platform/log/log.h"
#include "platform/sql/error.h"
#include "platform/sql/executor.h"
#include "platform/sql/record_sql.h"

namespace app::other::models::tools {

inline constexpr std::string_view kOnlyMysql = "目前只支持mysql数据库";
inline constexpr std::string_view kTableNameEmpty = "table name cannot be empty！";

// A failed read. `raised` failures are answered by the recovery step with
// code and message only; the others by the handler's own answer.
struct SchemaFailure {
  std::string message;
  bool raised = false;
};

template <class T = void>
using SchemaResult = std::expected<T, SchemaFailure>;

// The driver refusal (raised) unless the console database driver of
// `settings` is "mysql".
SchemaResult<> RequireMysql(const common::global::Settings& settings);

// The generator's schema name.
std::string GenSchema(const common::global::Settings& settings);

// " LIMIT n OFFSET m" of a page (offset never below 0), as the record
// layer's paging renders it for MySQL.
std::string PageClause(int64_t page_size, int64_t page_index);

inline SchemaFailure FailureOf(const platform::sql::Error& e) { return {e.message, false}; }

// The columns of record R, as the select list of a statement written by hand.
template <platform::record::Record R>
std::string SelectList() {
  std::string out;
  for (const auto& c : platform::sql::ShapeOf<R>().columns) out += (out.empty() ? "" : ", ") + c;
  return out;
}

// The rows of `st`, whose columns are SelectList<R>(), into `out`.
template <platform::record::Record R>
SchemaResult<> ReadRows(platform::sql::Executor& db, const platform::sql::Statement& st, std::vector<R>& out,
                        const platform::log::Logger& log) {
  out.clear();
  auto read = db.Raw(
      st,
      [&out](const platform::sql::Row& row) {
        R r{};
        platform::sql::ReadRecord(row, r);
        out.push_back(std::move(r));
      },
      log);
  if (!read) return std::unexpected(FailureOf(read.error()));
  return {};
}

// The number in the first column of the one row of `st`.
SchemaResult<int64_t> ReadCount(platform::sql::Executor& db, const platform::sql::Statement& st,
                                const platform::log::Logger& log);

}  // namespace app::other::models::tools
