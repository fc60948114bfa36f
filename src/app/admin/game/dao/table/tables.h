// The game side's own MySQL tables, read and written through a record's
// description (platform/sql/record_sql.h): the statements, the pages of
// the operation lists and every other statement the game handlers run.
// Fields marked kJsonText travel as the JSON text of their value (an
// absent value as "null"); the others as plain values.
//
// Reading follows the game side's own reader: rows are scanned strictly
// (sql::ScanRecord with ScanOptions), and the JSON columns are taken as
// texts and decoded afterwards, each table deciding what a text that does
// not decode costs.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/service/error.h"
#include "platform/json/json.h"
#include "platform/json/record.h"
#include "platform/log/log.h"
#include "platform/log/simple.h"
#include "platform/sql/database.h"
#include "platform/sql/query.h"
#include "platform/sql/record_sql.h"
#include "platform/sql/row.h"
#include "platform/sql/value.h"

namespace app::admin::game::dao::table {

namespace rec = platform::record;

// "`A`, `B`, ...": every column, or every column but the key.
template <rec::Record R>
std::string ColumnList(bool with_key = true) {
  const platform::sql::StoredColumns& columns = platform::sql::StoredColumnsOf<R>();
  std::string out;
  for (const auto& c : columns.names) {
    if (!with_key && c == columns.key) continue;
    if (!out.empty()) out += ", ";
    out += '`' + c + '`';
  }
  return out;
}

// SELECT of every column from the record's table, no condition, no order.
template <rec::Record R>
std::string SelectSql() {
  return "SELECT " + ColumnList<R>() + " FROM `" + std::string(R::kTable) + "`";
}

// INSERT of every column but the key, one placeholder each.
template <rec::Record R>
std::string InsertSql() {
  std::string marks;
  const platform::sql::StoredColumns& columns = platform::sql::StoredColumnsOf<R>();
  for (const auto& c : columns.names)
    if (c != columns.key) marks += marks.empty() ? "?" : ", ?";
  return "INSERT INTO `" + std::string(R::kTable) + "` (" + ColumnList<R>(false) + ") VALUES (" + marks + ")";
}

// The values of InsertSql, in its order.
template <rec::Record R>
std::vector<platform::sql::Value> InsertValues(const R& record) {
  std::vector<platform::sql::Value> values;
  platform::sql::ForEachStoredColumn(record, [&](const auto& f, const auto& value) {
    using V = std::decay_t<decltype(value)>;
    if (f.has(rec::kKey)) return;
    if (f.has(rec::kJsonText)) {
      values.emplace_back(platform::json::serialize(rec::to_json(value)));
    } else if constexpr (std::is_integral_v<V> || std::is_same_v<V, std::string>) {
      values.push_back(platform::sql::ToValue(value));
    }
  });
  return values;
}

// The statements of SelectSql and InsertSql, ready to run.
template <rec::Record R>
platform::sql::Statement SelectAll() {
  return {SelectSql<R>(), {}};
}
template <rec::Record R>
platform::sql::Statement Insert(const R& record) {
  return {InsertSql<R>(), InsertValues(record)};
}

// The text of one JSON column decoded into its field, strictly; an empty
// text (or a NULL) does not decode.
template <class T>
rec::ReadResult DecodeText(const std::string& text, T& out) {
  if (text.empty()) return std::unexpected("unexpected end of JSON input");
  return platform::json::parse(text).and_then([&](const boost::json::value& tree) {
    T next{};
    return rec::from_json(tree, next).transform([&] { out = std::move(next); });
  });
}

// Decodes the JSON texts of sql::ScanRecord into their fields. On a text
// that does not decode, `fault(field name, error)` decides: false drops the
// row (the result is false), true gives the field its empty value (an empty
// list, map, record or text, present) and goes on.
template <rec::Record R, class Fault>
bool DecodeJsonColumns(const platform::sql::JsonTexts& texts, R& record, Fault&& fault) {
  std::size_t i = 0;
  bool keep = true;
  rec::for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if (!f.has(rec::kJsonText) || !keep) return;
    auto& value = f.of(record);
    if (auto r = DecodeText(texts[i++], value); !r) {
      keep = fault(f.name, r.error().text);
      if constexpr (rec::is_optional<V>::value)
        value.emplace();
      else
        value = V{};
    }
  });
  return keep;
}

// What a read of R's rows does with a row that does not scan: `scan(error)`,
// and the row is skipped; and with a JSON text that does not decode:
// `decode(field name, error)`, as DecodeJsonColumns says.
struct RowFaults {
  std::function<void(const std::string&)> scan;
  std::function<bool(std::string_view, const std::string&)> decode = [](std::string_view, const std::string&) {
    return false;
  };
};

// The rows of `select` as records R: scanned strictly (sql::ScanRecord with
// `options`), their JSON texts decoded, in order. A failed select is the
// result.
template <rec::Record R>
platform::sql::Result<std::vector<R>> ReadRecords(platform::sql::Executor& db, const platform::sql::Statement& select,
                                                  const RowFaults& faults, const platform::log::Logger& log,
                                                  const platform::sql::ScanOptions& options = {}) {
  std::vector<R> rows;
  platform::sql::RowSink on_row = [&](const platform::sql::Row& row) {
    R r{};
    auto texts = platform::sql::ScanRecord(row, r, options);
    if (!texts) return faults.scan(texts.error().text);
    if (DecodeJsonColumns(*texts, r, faults.decode)) rows.push_back(std::move(r));
  };
  if (auto read = db.Raw(select, on_row, log); !read) return std::unexpected(read.error());
  return rows;
}

// Every row of R's table, no condition, no order. A row that cannot be read
// is logged as `error_line` and its error, and skipped; a failed select is
// logged the same way and returned as its text.
template <rec::Record R>
common::service::Result<std::vector<R>> SelectEveryRow(platform::sql::Executor& db, std::string_view error_line) {
  const auto failed = [error_line](const std::string& error) {
    platform::log::simple::Error(std::string(error_line) + error);
  };
  const platform::sql::Query q = platform::sql::From<R>(db.dialect(), std::string(R::kTable));
  auto rows = ReadRecords<R>(db, q.SelectSql(platform::sql::ShapeOf<R>().columns), {.scan = failed},
                             platform::sql::HandleLog());
  if (!rows) {
    failed(rows.error().message);
    return std::unexpected(rows.error().message);
  }
  return std::move(*rows);
}

// ------------------------------------------------------------ pages
//
// One page of a game table as the game-operation lists read it. The count
// they answer is of the whole table, whatever the filters; the filters reach
// SQL only as bound values; rows come in the order of one column, LIMIT and
// OFFSET bound, the offset (PageIndex - 1) * PageSize computed on unsigned
// 32-bit numbers as the console's numbers are, so page 0 lands far past the
// end and reads nothing.

// The time range of a list: both days' local midnights, or none (0, 0).
struct CreatedBetween {
  int64_t start = 0, end = 0;
  bool applies() const { return start > 0 && end > 0 && start < end; }
};

// Exactly two day texts give a range; any other number of texts none. A day
// that does not read fails with the reader's text.
common::service::Result<CreatedBetween> CreatedBetweenDays(const std::vector<std::string>& days);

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
common::service::Result<int64_t> CountEveryRow(platform::sql::Executor& db, std::string_view table,
                                               const platform::log::Logger& log);

// The rows of `page`, a select of R's plain columns, in order. A row that
// cannot be read is logged as "[Error]scan <table> err=<error>" on the
// simple logger and skipped; a failed select is returned as its text.
template <rec::Record R>
common::service::Result<std::vector<R>> ReadRows(platform::sql::Executor& db, const platform::sql::Statement& page,
                                                 const platform::log::Logger& log) {
  const auto failed = [](const std::string& error) {
    platform::log::simple::Error("[Error]scan " + std::string(R::kTable) + " err=" + error);
  };
  auto rows = ReadRecords<R>(db, page, {.scan = failed}, log);
  if (!rows) return std::unexpected(rows.error().message);
  return std::move(*rows);
}

// ------------------------------------------------------------ other statements

// The servers the marquee `marquee_id` shows on, from its "ServerIDs" text;
// a text that does not decode is logged ("[Error]Unmarshal ServerIDs
// err=...") and adds none. A failed select is the result.
platform::sql::Result<std::set<int32_t>> MarqueeServers(platform::sql::Executor& db, int64_t marquee_id,
                                                        const platform::log::Logger& log);
platform::sql::Statement SetMarqueeStatus(int64_t marquee_id, int64_t status);

// The notices of `ids` (not empty) deleted.
platform::sql::Statement DeleteNotices(const std::vector<int64_t>& ids);
platform::sql::Statement SetNoticeMarks(int64_t notice_id, int64_t is_new, int64_t top, int64_t hot, int64_t status);

// Every game server's client version.
platform::sql::Statement SetClientVersion(const std::string& version);
platform::sql::Statement SetServerStatus(int32_t server_id, int32_t status);

}  // namespace app::admin::game::dao::table
