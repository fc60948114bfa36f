// Id paths: the ancestors' keys written into each row of a tree, so that a
// row's sub-tree is found by a path prefix instead of a walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/log/log.h"
#include "platform/sql/executor.h"

namespace app::admin::service {

// Moves a sub-tree's paths: every row of `rows` (a query on the tree's table
// with its key, soft-delete scope included) whose `path_column` begins with
// `match` gets its leading `from` replaced by `to`, except the row whose key
// is `skip`. Rows are written one by one by key; with `stop_at_error` the
// first failure ends the move and is returned, otherwise failures are passed over.
platform::sql::Result<void> MovePaths(platform::sql::Executor& db, const platform::sql::Query& rows,
                                      std::string_view path_column, std::string_view match, std::string_view from,
                                      std::string_view to, int64_t skip, bool stop_at_error,
                                      const platform::log::Logger& log);

}  // namespace app::admin::service
