#include "platform/sql/key_batches.h"

#include <algorithm>

namespace platform::sql {

namespace {
Result<int64_t> delete_batch(Executor& db, const Query& q, std::vector<int64_t>::const_iterator first,
                             std::vector<int64_t>::const_iterator last, const platform::log::Logger& log) {
  Query batch = q;
  batch.WhereKey(std::vector<int64_t>(first, last));
  return db.Delete(batch, log);
}
}  // namespace

Result<int64_t> DeleteKeys(Database& db, const Query& q, const std::vector<int64_t>& keys,
                           const platform::log::Logger& log) {
  if (keys.size() <= kKeysPerStatement) return delete_batch(db, q, keys.begin(), keys.end(), log);
  int64_t hit = 0;
  auto done = db.Transaction(
      [&](Executor& tx) -> Result<void> {
        for (auto first = keys.begin(); first != keys.end();) {
          const auto last =
              first + static_cast<std::ptrdiff_t>(std::min<std::size_t>(kKeysPerStatement, keys.end() - first));
          auto n = delete_batch(tx, q, first, last, log);
          if (!n) return std::unexpected(n.error());
          hit += *n;
          first = last;
        }
        return {};
      },
      log);
  if (!done) return std::unexpected(done.error());
  return hit;
}

}  // namespace platform::sql
