#include "platform/sql/key_batches.h"

#include <algorithm>

namespace platform::sql {

namespace {
using Keys = std::vector<int64_t>;

// `q` narrowed to the keys [first, last).
Query among(const Query& q, Keys::const_iterator first, Keys::const_iterator last) {
  Query batch = q;
  batch.WhereKey(Keys(first, last));
  return batch;
}

// Calls `step(first, last)` for each run of at most kKeysPerStatement keys.
template <class Step>
Result<void> each_batch(const Keys& keys, Step&& step) {
  for (auto first = keys.begin(); first != keys.end();) {
    const auto last = first + static_cast<std::ptrdiff_t>(std::min<std::size_t>(kKeysPerStatement, keys.end() - first));
    if (auto r = step(first, last); !r) return r;
    first = last;
  }
  return {};
}
}  // namespace

Result<int64_t> DeleteKeys(Database& db, const Query& q, const Keys& keys, const platform::log::Logger& log) {
  if (keys.size() <= kKeysPerStatement) return db.Delete(among(q, keys.begin(), keys.end()), log);
  int64_t hit = 0;
  auto done = db.Transaction(
      [&](Executor& tx) -> Result<void> {
        // The deletes run on the keys of rows that exist: over a small
        // table MySQL scans every row for a long key list and keeps each
        // scanned row locked until the commit, which would hold every other
        // writer of the table (another such delete too) for all batches.
        Keys present;
        const RowSink collect = [&present](const Row& row) { present.push_back(row.Int(0)); };
        auto read = each_batch(keys, [&](Keys::const_iterator first, Keys::const_iterator last) -> Result<void> {
          auto n = tx.Raw(among(q, first, last).SelectSql({q.key()}), collect, log);
          if (!n) return std::unexpected(n.error());
          return {};
        });
        if (!read) return read;
        return each_batch(present, [&](Keys::const_iterator first, Keys::const_iterator last) -> Result<void> {
          auto n = tx.Delete(among(q, first, last), log);
          if (!n) return std::unexpected(n.error());
          hit += *n;
          return {};
        });
      },
      log);
  if (!done) return std::unexpected(done.error());
  return hit;
}

}  // namespace platform::sql
