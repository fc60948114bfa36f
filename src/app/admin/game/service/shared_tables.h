// The game's small shared tables the console reads and edits: redeem codes
// and their use records and mute words (pool "Shared"), item names (pool
// "Config"). Failures are logged on the simple levelled logger.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/admin/game/model/statics.h"
#include "app/admin/game/service/game_pools.h"
#include "app/admin/game/service/result.h"

namespace app::admin::game::service {

class RedeemCodes {
 public:
  explicit RedeemCodes(server_tool::DBPoolManager& pools) : pools_(pools) {}
  // Every code; fails with the pool's or the select's error.
  Result<std::vector<model::RedeemCode>> Codes();
  // Every use of a code; fails the same way.
  Result<std::vector<model::RedeemCodeRecord>> Records();

 private:
  server_tool::DBPoolManager& pools_;
};

class MuteWords {
 public:
  explicit MuteWords(server_tool::DBPoolManager& pools) : pools_(pools) {}
  // Every word; fails with the pool's or the select's error.
  Result<std::vector<model::MuteWords>> List();
  // Stores the word exactly as sent under an id of the database's choosing.
  Result<> Add(model::MuteWords word);
  // Whether a row of that id was deleted; fails with "删除失败".
  Result<bool> Remove(int64_t id);

 private:
  server_tool::DBPoolManager& pools_;
};

class ItemNames {
 public:
  explicit ItemNames(server_tool::DBPoolManager& pools) : pools_(pools) {}
  // Every item name; nullopt after a failure, which is logged.
  std::optional<std::vector<model::ItemConfig>> List();

 private:
  server_tool::DBPoolManager& pools_;
};

}  // namespace app::admin::game::service
