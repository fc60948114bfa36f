#include "platform/sql/executor.h"

namespace platform::sql {

Result<int64_t> Executor::Count(const Query& q, const platform::log::Logger& log) {
  int64_t count = 0;
  RowSink sink = [&count](const Row& row) { count = row.Int(0); };
  auto n = Run(q.ForCount().CountSql(), Access::kRead, q.table(), &sink, log);
  if (!n) return std::unexpected(n.error());
  return count;
}

namespace {
// A write without any condition would hit every row of the table; such a
// call is a fault of its caller, never an operator's wish.
Result<void> check_bounded(const Query& q) {
  if (q.has_joins()) return std::unexpected(Error{Error::Kind::kUsage, "joins are not supported in writes"});
  if (q.WhereClause().sql.empty() || q.WhereClause().sql == q.Column(q.table(), q.soft_delete()) + " IS NULL")
    return std::unexpected(Error{Error::Kind::kUsage, "WHERE conditions required"});
  return {};
}
}  // namespace

Result<int64_t> Executor::UpdateColumns(const Query& q, const std::vector<std::pair<std::string, Value>>& sets,
                                        const platform::log::Logger& log) {
  if (auto ok = check_bounded(q); !ok) return std::unexpected(ok.error());
  if (sets.empty()) return 0;
  return Run(q.UpdateSql(sets), Access::kWrite, q.table(), nullptr, log);
}

Result<int64_t> Executor::Delete(const Query& q, const platform::log::Logger& log) {
  if (auto ok = check_bounded(q); !ok) return std::unexpected(ok.error());
  return Run(q.DeleteSql(), Access::kWrite, q.table(), nullptr, log);
}

}  // namespace platform::sql
