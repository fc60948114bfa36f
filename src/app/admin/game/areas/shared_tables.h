// The game's small shared tables the console reads and edits: redeem codes
// and their use records and mute words (pool "Shared"), item names (pool
// "Config"). Failures are logged on the simple levelled logger.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/admin/game/areas/game_pools.h"
#include "app/admin/game/areas/result.h"
#include "app/admin/game/records/statics.h"

namespace app::admin::game::areas {

class RedeemCodes {
 public:
  explicit RedeemCodes(pools::DBPoolManager& pools) : pools_(pools) {}
  // Every code; fails with the pool's or the select's error.
  Result<std::vector<records::RedeemCode>> Codes() const;
  // Every use of a code; fails the same way.
  Result<std::vector<records::RedeemCodeRecord>> Records() const;

 private:
  pools::DBPoolManager& pools_;
};

class MuteWords {
 public:
  explicit MuteWords(pools::DBPoolManager& pools) : pools_(pools) {}
  // Every word; fails with the pool's or the select's error.
  Result<std::vector<records::MuteWords>> List() const;
  // Stores the word exactly as sent under an id of the database's choosing.
  Result<> Add(records::MuteWords word) const;
  // Whether a row of that id was deleted; fails with "删除失败".
  Result<bool> Remove(int64_t id) const;

 private:
  pools::DBPoolManager& pools_;
};

class ItemNames {
 public:
  explicit ItemNames(pools::DBPoolManager& pools) : pools_(pools) {}
  // Every item name; nullopt after a failure, which is logged.
  std::optional<std::vector<records::ItemConfig>> List() const;

 private:
  pools::DBPoolManager& pools_;
};

}  // namespace app::admin::game::areas
