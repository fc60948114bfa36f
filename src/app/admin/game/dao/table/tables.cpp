/*
 * Assembles SQL texts with their bound values and runs the few reads that need more than a plain
 * record select. A list page starts with CreatedBetweenDays, whose range goes into Filter; Filter
 * gathers conditions and values side by side, and Page joins them into one statement. The
 * functions returning a Statement touch no database: the caller runs it. In each of them the
 * values must follow the order of the question marks.
 */
#include "app/admin/game/dao/table/tables.h"

#include "common/service/error.h"
#include "util/date.h"

namespace app::admin::game::dao::table {

namespace sql = platform::sql;

namespace {
// Identifiers cannot be bound as values, so they go into the text itself; the name must not
// contain a backtick.
std::string quoted(std::string_view column) { return "`" + std::string(column) + "`"; }

// "(?, ?, ...)", one mark per value.
std::string placeholders(std::size_t n) {
  // Three values give "(?, ?, ?)"; zero gives "()", which MySQL does not accept after IN.
  std::string out = "(";
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ", ?";
  return out + ")";
}
}  // namespace

common::service::Result<CreatedBetween> CreatedBetweenDays(const std::vector<std::string>& days) {
  // The default range is 0 to 0, for which applies() is false, so Between later adds no condition.
  if (days.size() != 2) return CreatedBetween{};
  return util::GetDateFromStr(days[0]).and_then([&](const util::Time& start) {
    return util::GetDateFromStr(days[1]).transform([&](const util::Time& end) {
      return CreatedBetween{start.unix_seconds(), end.unix_seconds()};
    });
  });
}

void Filter::add(std::string condition, std::vector<sql::Value> values) {
  // An empty where_ marks the first condition, so a filter without conditions leaves the select
  // untouched.
  where_ += where_.empty() ? " WHERE " : " AND ";
  where_ += condition;
  for (auto& v : values) params_.push_back(std::move(v));
}

Filter& Filter::Contains(std::string_view column, std::string_view text) {
  // The percent signs belong to the bound value, not to the SQL text, where the mark stands alone.
  if (!text.empty()) add(quoted(column) + " LIKE ?", {"%" + std::string(text) + "%"});
  return *this;
}

Filter& Filter::Between(std::string_view column, const CreatedBetween& range) {
  if (range.applies()) add(quoted(column) + " >= ? AND " + quoted(column) + " <= ?", {range.start, range.end});
  return *this;
}

sql::Statement Filter::Page(std::string select, std::string_view order_column, uint32_t page_index,
                            uint32_t page_size) const {
  // Conditions and values are copied, so the same Filter can build further pages. Their values
  // come first because WHERE precedes LIMIT and OFFSET.
  sql::Statement st{std::move(select) + where_, params_};
  // Page 3 of size 20 skips 40 rows; page 0 wraps around to 4294967276.
  const uint32_t offset = (page_index - 1u) * page_size;
  st.sql += " ORDER BY " + quoted(order_column) + " ASC LIMIT ? OFFSET ?";
  st.params.emplace_back(uint64_t{page_size});
  st.params.emplace_back(uint64_t{offset});
  return st;
}

common::service::Result<int64_t> CountEveryRow(sql::Executor& db, std::string_view table,
                                               const platform::log::Logger& log) {
  int64_t count = 0;
  sql::RowSink take = [&count](const sql::Row& row) { count = row.Int(0); };
  if (auto n = db.Raw({"SELECT COUNT(*) FROM " + quoted(table), {}}, take, log); !n)
    return std::unexpected(n.error().message);
  return count;
}

namespace {
// The servers column of a marquee row.
struct MarqueeServerIds {
  std::optional<std::vector<int32_t>> ServerIDs;
  static constexpr auto kFields = std::tuple{
      rec::field(&MarqueeServerIds::ServerIDs, "ServerIDs", {.column = "ServerIDs", .flags = rec::kJsonText})};
};
}  // namespace

sql::Result<std::set<int32_t>> MarqueeServers(sql::Executor& db, int64_t marquee_id, const platform::log::Logger& log) {
  // A row that does not scan is skipped silently, whereas a text that does not decode is logged
  // and, by returning false, drops its row.
  const RowFaults faults{.scan = [](const std::string&) {},
                         .decode =
                             [&log](std::string_view name, const std::string& error) {
                               log.Error("[Error]Unmarshal " + std::string(name) + " err=" + error);
                               return false;
                             }};
  auto rows = ReadRecords<MarqueeServerIds>(
      db, {"SELECT `ServerIDs` FROM `sys_marquee` WHERE `MarqueeID` = ?", {marquee_id}}, faults, log);
  if (!rows) return std::unexpected(rows.error());
  // The set merges ids that occur more than once and keeps them ascending.
  std::set<int32_t> servers;
  for (const auto& row : *rows)
    if (row.ServerIDs) servers.insert(row.ServerIDs->begin(), row.ServerIDs->end());
  return servers;
}

sql::Statement SetMarqueeStatus(int64_t marquee_id, int64_t status) {
  return {"UPDATE `sys_marquee` SET `Status` = ? WHERE `MarqueeID` = ?", {status, marquee_id}};
}

sql::Statement DeleteNotices(const std::vector<int64_t>& ids) {
  // One mark is written per id, so the text and the values have equal length.
  return {"DELETE FROM `game_notice` WHERE `NoticeID` IN " + placeholders(ids.size()),
          std::vector<sql::Value>(ids.begin(), ids.end())};
}

sql::Statement SetNoticeMarks(int64_t notice_id, int64_t is_new, int64_t top, int64_t hot, int64_t status) {
  return {"UPDATE `game_notice` SET `New` = ?, `Top` = ?, `Hot` = ?, `Status` = ? WHERE `NoticeID` = ?",
          {is_new, top, hot, status, notice_id}};
}

sql::Statement SetClientVersion(const std::string& version) {
  // Without a WHERE clause the update reaches each row of the table.
  return {"UPDATE `game_server` SET `ClientVersion` = ?", {version}};
}

sql::Statement SetServerStatus(int32_t server_id, int32_t status) {
  return {"UPDATE `game_server` SET `ServerStatus` = ? WHERE `ServerID` = ?", {int64_t{status}, int64_t{server_id}}};
}

}  // namespace app::admin::game::dao::table
