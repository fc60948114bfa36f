/*
 * Reads the key and path of every row the query covers, picks and rewrites the matching paths in
 * memory, then writes them back one row at a time.
 */
#include "app/admin/service/id_path.h"

#include <utility>
#include <vector>

namespace app::admin::service {

namespace sql = platform::sql;

sql::Result<void> MovePaths(sql::Executor& db, const sql::Query& rows, std::string_view path_column,
                            std::string_view match, std::string_view from, std::string_view to, int64_t skip,
                            bool stop_at_error, const platform::log::Logger& log) {
  // Compared here rather than with LIKE: a path is operator text, and its
  // "%" or "_" must not act as wildcards.
  std::vector<std::pair<int64_t, std::string>> moved;
  sql::RowSink collect = [&](const sql::Row& row) {
    const int64_t key = row.Int(0);
    std::string path = row.IsNull(1) ? std::string() : row.Text(1);
    // Both prefixes are tested: match selects the sub-tree, and from must lead the path or the cut
    // below would take the wrong characters.
    if (key == skip || !path.starts_with(match) || !path.starts_with(from)) return;
    // With from "/0/1/" and to "/0/5/", the path "/0/1/8/" becomes "/0/5/8/".
    moved.emplace_back(key, std::string(to) + path.substr(from.size()));
  };
  if (auto read = db.Raw(rows.SelectSql({rows.key(), std::string(path_column)}), collect, log); !read)
    return std::unexpected(read.error());
  for (auto& [key, path] : moved) {
    // A fresh copy for each row, or the key conditions would pile up.
    sql::Query row = rows;
    row.WhereKey(key);
    auto written = db.UpdateColumns(row, {{std::string(path_column), sql::Value{std::move(path)}}}, log);
    if (!written && stop_at_error) return std::unexpected(written.error());
  }
  return {};
}

}  // namespace app::admin::service
