// One page of a game table as the game-operation lists read it. The count
// they answer is of the whole table, whatever the filters; the filters reach
// SQL only as bound values; rows come in the order of one column, LIMIT and
// OFFSET bound, the offset (PageIndex - 1) * PageSize computed on unsigned
// 32-bit numbers as the console's numbers are, so page 0 lands far past the
// end and reads nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/apis/game_table.h"
#include "platform/log/log.h"
#include "platform/log/simple.h"
#include "platform/sql/database.h"
#include "platform/sql/query.h"

namespace app::admin::apis::game_page {

// The time range of a list: both days' local midnights, or none (0, 0).
struct CreatedBetween {
  int64_t start = 0, end = 0;
  bool applies() const { return start > 0 && end > 0 && start < end; }
};

// Exactly two day texts give a range; any other number of texts none. A day
// that does not read fails with the reader's text.
std::expected<CreatedBetween, std::string> CreatedBetweenDays(const std::vector<std::string>& days);

// The conditions of a page, joined with AND.
class Filter {
 public:
  // `column` LIKE "%" text "%", one bound value, when the text is not
  // empty. A % or _ inside the text acts as a wildcard, as operators expect
  // of these lists.
  Filter& Contains(std::string_view column, std::string_view text);
  // start <= `column` <= end when the range applies.
  Filter& Between(std::string_view column, const CreatedBetween& range);

  // `select` (a SELECT ... FROM without conditions) with the conditions,
  // ordered by `order_column` ascending, one page.
  platform::sql::Statement Page(std::string select, std::string_view order_column, uint32_t page_index,
                                uint32_t page_size) const;

 private:
  void add(std::string condition, std::vector<platform::sql::Value> values);

  std::string where_;
  std::vector<platform::sql::Value> params_;
};

// The number of rows of the whole table.
std::expected<int64_t, std::string> CountEveryRow(platform::sql::Database& db, std::string_view table,
                                                  const platform::log::Logger& log);

// The rows of `page`, a select of R's plain columns, in order. A row that
// cannot be read is logged as "[Error]scan <table> err=<error>" on the
// simple logger and skipped; a failed select is returned as its text.
template <platform::record::Record R>
std::expected<std::vector<R>, std::string> ReadRows(platform::sql::Database& db, const platform::sql::Statement& page,
                                                    const platform::log::Logger& log) {
  std::vector<R> rows;
  platform::sql::RowSink on_row = [&rows](const platform::sql::Row& row) {
    R r{};
    if (auto read = game_table::ScanRow(row, r, /*json_required=*/false); !read)
      return platform::log::simple::Error("[Error]scan " + std::string(R::kTable) + " err=" + read.error());
    rows.push_back(std::move(r));
  };
  if (auto read = db.Raw(page, on_row, log); !read) return std::unexpected(read.error().message);
  return rows;
}

}  // namespace app::admin::apis::game_page
