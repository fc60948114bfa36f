// Writes aimed at long key lists (a console's "delete these ids"), cut into
// statements of a bounded number of keys.
//
// One statement over tens of thousands of keys costs the client library
// several hundred bytes per bound value, for the whole time the statement
// runs, and PostgreSQL refuses more than 65,535 parameters in a statement:
// a list of many keys runs as batches instead, inside one transaction, so
// the write stands or falls whole as the single statement did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/log/log.h"
#include "platform/sql/database.h"

namespace platform::sql {

inline constexpr std::size_t kKeysPerStatement = 1000;

// Deletes, as Executor::Delete does, the rows that `q` matches whose key is
// among `keys` (q names the table and any scopes, no key condition): one
// statement for a list up to kKeysPerStatement keys (an empty one matches
// nothing); a longer list in one transaction that reads, kKeysPerStatement
// keys a statement, which of them `q` matches, then deletes those the same
// way. Returns the number of rows hit.
Result<int64_t> DeleteKeys(Database& db, const Query& q, const std::vector<int64_t>& keys,
                           const platform::log::Logger& log = HandleLog());

}  // namespace platform::sql
