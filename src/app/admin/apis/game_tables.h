// Reads of the game's small tables for the "/game-server" handlers: every
// row of a table described by a game model record, each row read as
// strictly as the game side reads it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/model/statics.h"
#include "platform/log/simple.h"
#include "platform/sql/database.h"
#include "platform/sql/record_sql.h"

namespace app::admin::apis {

// Every row of R's table, no condition, no order. A row that cannot be read
// is logged as `error_line` and its error, and skipped; a failed select is
// logged the same way and returned as its text.
template <platform::record::Record R>
std::expected<std::vector<R>, std::string> SelectEveryRow(platform::sql::Database& db, std::string_view error_line) {
  namespace sql = platform::sql;
  std::vector<R> rows;
  sql::RowSink keep = [&](const sql::Row& row) {
    R r{};
    if (auto scanned = sql::ScanRecord(row, r); !scanned) {
      platform::log::simple::Error(std::string(error_line) + scanned.error());
      return;
    }
    rows.push_back(std::move(r));
  };
  const sql::Query q = sql::From<R>(db.dialect(), std::string(R::kTable));
  if (auto read = db.Raw(q.SelectSql(sql::ShapeOf<R>().columns), keep); !read) {
    platform::log::simple::Error(std::string(error_line) + read.error().message);
    return std::unexpected(read.error().message);
  }
  return rows;
}

// Every item name of "item_config" (pool "Config"); nullopt after a
// failure, which is logged.
std::optional<std::vector<game::model::ItemConfig>> GetItemConfig();

}  // namespace app::admin::apis
