// The item log of a role: entries of "transit_logs" in the global database,
// whose `message` holds the JSON text {"EventName": ..., "ArgMap": {...}}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

// Both time bounds belong to the range: StartTime 0 with EndTime 86399 covers one whole day, while
// 86400 would add the first second of the next. Page defaults to 0, which is no page number, as
// the count starts at 1.
struct GetRoleLogReq {
  uint64_t RoleID = 0;
  int64_t StartTime = 0;  // Unix seconds, inclusive
  int64_t EndTime = 0;    // Unix seconds, inclusive
  int64_t Page = 0;       // counted from 1
  static constexpr auto kFields = std::tuple{
      field(&GetRoleLogReq::RoleID, "RoleID"),
      field(&GetRoleLogReq::StartTime, "StartTime"),
      field(&GetRoleLogReq::EndTime, "EndTime"),
      field(&GetRoleLogReq::Page, "Page"),
  };
};

// Nested under the key "from", yet its own keys keep the field names: {"from": {"Type": 1, "From":
// 2}}, where the inner From is a plain number.
struct FromInfo {
  int32_t Type = 0;
  int32_t From = 0;
  int64_t TargetID = 0;
  int32_t TargetNum = 0;
  static constexpr auto kFields = std::tuple{
      field(&FromInfo::Type, "Type"),
      field(&FromInfo::From, "From"),
      field(&FromInfo::TargetID, "TargetID"),
      field(&FromInfo::TargetNum, "TargetNum"),
  };
};

struct ItemInfo {
  int64_t UniqueID = 0;
  int64_t ItemID = 0;
  int32_t ItemCount = 0;
  int32_t ItemType = 0;
  // Optional, so that an absent tag stays apart from an empty text; kOmitEmpty leaves the key out
  // when there is no tag.
  std::optional<std::string> TagType;
  static constexpr auto kFields = std::tuple{
      field(&ItemInfo::UniqueID, "UniqueID"),
      field(&ItemInfo::ItemID, "ItemID"),
      field(&ItemInfo::ItemCount, "ItemCount"),
      field(&ItemInfo::ItemType, "ItemType"),
      field(&ItemInfo::TagType, "TagType", {.flags = platform::record::kOmitEmpty}),
  };
};

struct ArgMap {
  FromInfo From;
  std::vector<ItemInfo> Items;
  int64_t RoleID = 0;
  int64_t Timestamp = 0;
  int64_t UserID = 0;
  static constexpr auto kFields = std::tuple{
      field(&ArgMap::From, "From", {.json = "from"}),
      field(&ArgMap::Items, "Items", {.json = "items"}),
      field(&ArgMap::RoleID, "RoleID", {.json = "roleid"}),
      field(&ArgMap::Timestamp, "Timestamp", {.json = "timestamp"}),
      field(&ArgMap::UserID, "UserID", {.json = "userid"}),
  };
};

// Takes just the arguments out of a message; EventName has no field here.
struct RoleLog {
  // The struct keyword names the type explicitly, since the member of the same name hides it
  // within this class.
  struct ArgMap ArgMap;
  static constexpr auto kFields = std::tuple{
      field(&RoleLog::ArgMap, "ArgMap", {.json = "argmap"}),
  };
};

}  // namespace app::admin::game::records
