// Rows of the game's small shared tables that the console browses: redeem
// codes and their use records, mute words (pool "Shared") and item names
// (pool "Config"). The game side owns the tables and their mixed-case
// columns; JSON keys are the field names unless noted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

struct RedeemCode {
  uint64_t CodeUID = 0;
  std::string Code;
  int32_t CodeGroup = 0;
  int64_t CodeConfigID = 0;
  int32_t UsedTimes = 0;
  int32_t States = 0;
  static constexpr std::string_view kTable = "redeem_code";
  static constexpr auto kFields = std::tuple{
      field(&RedeemCode::CodeUID, "CodeUID", {.column = "CodeUID"}),
      field(&RedeemCode::Code, "Code", {.column = "Code"}),
      field(&RedeemCode::CodeGroup, "CodeGroup", {.column = "CodeGroup"}),
      field(&RedeemCode::CodeConfigID, "CodeConfigID", {.column = "CodeConfigID"}),
      field(&RedeemCode::UsedTimes, "UsedTimes", {.column = "UsedTimes"}),
      field(&RedeemCode::States, "States", {.column = "States"}),
  };
};

struct RedeemCodeRecord {
  uint64_t RecordUID = 0;
  uint64_t RoleID = 0;
  std::string Code;
  int32_t CodeGroup = 0;
  int64_t Time = 0;
  static constexpr std::string_view kTable = "redeem_code_record";
  static constexpr auto kFields = std::tuple{
      field(&RedeemCodeRecord::RecordUID, "RecordUID", {.column = "RecordUID"}),
      field(&RedeemCodeRecord::RoleID, "RoleID", {.column = "RoleID"}),
      field(&RedeemCodeRecord::Code, "Code", {.column = "Code"}),
      field(&RedeemCodeRecord::CodeGroup, "CodeGroup", {.column = "CodeGroup"}),
      field(&RedeemCodeRecord::Time, "Time", {.column = "Time"}),
  };
};

// Also the body of the add and delete routes: {"ID": n, "MuteWords": text}.
struct MuteWords {
  int64_t ID = 0;  // given by the database on insert
  std::string MuteWords;
  static constexpr std::string_view kTable = "sp_mute_words";
  static constexpr auto kFields = std::tuple{
      field(&MuteWords::ID, "ID", {.column = "ID", .flags = platform::record::kKey | platform::record::kAutoIncrement}),
      field(&MuteWords::MuteWords, "MuteWords", {.column = "MuteWord"}),
  };
};

struct ItemConfig {
  int64_t ItemID = 0;
  std::string ItemName;
  static constexpr std::string_view kTable = "item_config";
  static constexpr auto kFields = std::tuple{
      field(&ItemConfig::ItemID, "ItemID", {.column = "ItemID"}),
      field(&ItemConfig::ItemName, "ItemName", {.column = "ItemName"}),
  };
};

}  // namespace app::admin::game::records
