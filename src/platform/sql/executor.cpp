#include "platform/sql/executor.h"

namespace platform::sql {

const platform::log::Logger& HandleLog() {
  static const platform::log::Logger handle;
  return handle;
}

const platform::log::Logger& Executor::OwnLog() const {
  static const platform::log::Logger own;
  return own;
}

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

void Executor::FollowGivenKey(std::string_view table, std::string_view key_column, int64_t key,
                              const platform::log::Logger& log) {
  if (dialect() != Dialect::kPostgres) return;
  // Concurrent inserts that draw from the sequence between the test and the
  // set could still meet the given key; such keys are rare operator acts.
  static constexpr const char* kFollow =
      "SELECT setval(s.seq, ?) FROM (SELECT pg_get_serial_sequence(?, ?)::regclass AS seq) s "
      "WHERE s.seq IS NOT NULL AND ? > COALESCE(pg_sequence_last_value(s.seq), 0)";
  Statement st{kFollow, {Value{key}, Value{std::string(table)}, Value{std::string(key_column)}, Value{key}}};
  const RowSink ignore = [](const Row&) {};
  if (auto r = Run(st, Access::kWrite, table, &ignore, log); !r)
    LogFor(log).Warn("the key sequence of " + std::string(table) + " could not follow key " + std::to_string(key) +
                     ": " + r.error().message);
}

Result<int64_t> Executor::Delete(const Query& q, const platform::log::Logger& log) {
  if (auto ok = check_bounded(q); !ok) return std::unexpected(ok.error());
  return Run(q.DeleteSql(), Access::kWrite, q.table(), nullptr, log);
}

}  // namespace platform::sql
