// What the reads of the generator's schema share: the driver test that
// guards them and the paging they render.
//
// The generator's schema (settings `gen.dbname`) is a MySQL schema read
// through information_schema; on any other console database driver there is
// nothing to read.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/global/settings.h"
#include "common/service/error.h"
#include "platform/log/log.h"
#include "platform/sql/error.h"
#include "platform/sql/executor.h"
#include "platform/sql/record_sql.h"

namespace app::other::models::tools {

inline constexpr std::string_view kOnlyMysql = "目前只支持mysql数据库";
inline constexpr std::string_view kTableNameEmpty = "table name cannot be empty！";

// A read's rows, or its failure: a fault of the database, or the refusal of
// a console database whose driver is not "mysql" (RequireMysql).
using common::service::Result;

// The driver refusal unless the console database driver of `settings` is
// "mysql".
Result<> RequireMysql(const common::global::Settings& settings);

// The generator's schema name.
std::string GenSchema(const common::global::Settings& settings);

// " LIMIT n OFFSET m" of a page (offset never below 0), as the record
// layer's paging renders it for MySQL.
std::string PageClause(int64_t page_size, int64_t page_index);

inline common::service::Error FailureOf(const platform::sql::Error& e) { return common::service::Error(e.message); }

// The record layer's result as a tool's: a failure is a fault of its text.
template <class T>
Result<T> FromSql(platform::sql::Result<T> result) {
  if (!result) return std::unexpected(FailureOf(result.error()));
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*result);
}

// The columns of record R, as the select list of a statement written by hand.
template <platform::record::Record R>
std::string SelectList() {
  std::string out;
  for (const auto& c : platform::sql::ShapeOf<R>().columns) out += (out.empty() ? "" : ", ") + c;
  return out;
}

// The rows of `st`, whose columns are SelectList<R>().
template <platform::record::Record R>
Result<std::vector<R>> ReadRows(platform::sql::Executor& db, const platform::sql::Statement& st,
                                const platform::log::Logger& log) {
  std::vector<R> out;
  auto read = db.Raw(
      st,
      [&out](const platform::sql::Row& row) {
        R r{};
        platform::sql::ReadRecord(row, r);
        out.push_back(std::move(r));
      },
      log);
  if (!read) return std::unexpected(FailureOf(read.error()));
  return out;
}

// The number in the first column of the one row of `st`.
Result<int64_t> ReadCount(platform::sql::Executor& db, const platform::sql::Statement& st,
                          const platform::log::Logger& log);

// The rows of `rows` and the number in the first column of the one row of
// `count`, as a page.
template <platform::record::Record R>
Result<common::service::Page<R>> ReadPage(platform::sql::Executor& db, const platform::sql::Statement& rows,
                                          const platform::sql::Statement& count, const platform::log::Logger& log) {
  return ReadRows<R>(db, rows, log).and_then([&](std::vector<R> list) {
    return ReadCount(db, count, log).transform([&](int64_t n) { return common::service::Page<R>{std::move(list), n}; });
  });
}

}  // namespace app::other::models::tools
