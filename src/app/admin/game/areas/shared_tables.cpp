/*
 * Reads and edits small game tables, asking for the named pool in each call. The listings share
 * one helper that opens the pool and selects all rows; the mute word edits open it themselves and
 * log the database's own error. Failures reach the caller in different forms: the other listings
 * and Add pass the error on, Remove replaces it with a fixed text, and ItemNames gives nullopt.
 */
#include "app/admin/game/areas/shared_tables.h"

#include <string_view>

#include "app/admin/game/dao/table/tables.h"
#include "platform/log/simple.h"

namespace app::admin::game::areas {

namespace table = dao::table;

namespace {

// Every row of R's table from pool `pool`; a row or select that fails is
// logged as `error_line` and its error.
template <class R>
Result<std::vector<R>> every_row(pools::DBPoolManager& pools, std::string_view pool, std::string_view error_line) {
  // When the pool does not open, and_then skips the select and the pool's error is returned as it
  // is.
  return OpenPool(pools, pool).and_then([&](const pools::GameDB& db) {
    return table::SelectEveryRow<R>(*db, error_line);
  });
}

}  // namespace

Result<std::vector<records::RedeemCode>> RedeemCodes::Codes() const {
  return every_row<records::RedeemCode>(pools_, kSharedPool, "[Error]scan redeem_code err=");
}

Result<std::vector<records::RedeemCodeRecord>> RedeemCodes::Records() const {
  return every_row<records::RedeemCodeRecord>(pools_, kSharedPool, "[Error]scan redeem_code_record err=");
}

Result<std::vector<records::MuteWords>> MuteWords::List() const {
  return every_row<records::MuteWords>(pools_, kSharedPool, "[Error]scan sp_mute_words err=");
}

Result<> MuteWords::Add(records::MuteWords word) const {
  return OpenPool(pools_, kSharedPool).and_then([&](const pools::GameDB& db) -> Result<> {
    // The database numbers the row; the word is stored exactly as sent.
    word.ID = 0;
    if (auto made = db->Create(records::MuteWords::kTable, word); !made) {
      platform::log::simple::Error("[Error]insert sp_mute_words err=" + made.error().message);
      return Fault(made.error().message);
    }
    return {};
  });
}

Result<bool> MuteWords::Remove(int64_t id) const {
  constexpr std::string_view kDeleteFailed = "删除失败";
  auto db = OpenPool(pools_, kSharedPool);
  // The pool's own error is dropped here; the caller gets the same text as for a failed delete.
  if (!db) return Fault(std::string(kDeleteFailed));
  auto q = platform::sql::From<records::MuteWords>((*db)->dialect(), std::string(records::MuteWords::kTable));
  auto deleted = (*db)->Delete(q.WhereKey(id));
  if (!deleted) {
    platform::log::simple::Error("[Error]delete sp_mute_words err=" + deleted.error().message);
    return Fault(std::string(kDeleteFailed));
  }
  // No matching row is a success holding false, not an error.
  return *deleted > 0;
}

std::optional<std::vector<records::ItemConfig>> ItemNames::List() const {
  auto rows = every_row<records::ItemConfig>(pools_, "Config", "[Error]scan item_config err=");
  if (!rows) return std::nullopt;
  return std::move(*rows);
}

}  // namespace app::admin::game::areas
