// The roles (player characters) of one game server, as its season database
// keeps them in "season_role".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

// One role of the role list: the row's columns and the rights flag that the
// game servers read from Redis.
struct GameRoleInfo {
  uint64_t RoleID = 0;
  int32_t UID = 0;
  std::string NickName;
  int32_t Lv = 0;
  int64_t PowerMax = 0;
  int64_t CreateTime = 0;
  int64_t LastOfflineTime = 0;
  int64_t RoleRights = 0;  // "SLG:RoleRights:<RoleID>"
  static constexpr std::string_view kTable = "season_role";
  static constexpr auto kFields = std::tuple{
      field(&GameRoleInfo::RoleID, "RoleID", {.column = "RoleID"}),
      field(&GameRoleInfo::UID, "UID", {.column = "UID"}),
      field(&GameRoleInfo::NickName, "NickName", {.column = "NickName"}),
      field(&GameRoleInfo::Lv, "Lv", {.column = "Lv"}),
      field(&GameRoleInfo::PowerMax, "PowerMax", {.column = "Power"}),
      field(&GameRoleInfo::CreateTime, "CreateTime", {.column = "CreateTime"}),
      field(&GameRoleInfo::LastOfflineTime, "LastOfflineTime", {.column = "LastOfflineTime"}),
      field(&GameRoleInfo::RoleRights, "RoleRights", {.flags = platform::record::kNoColumn}),
  };
};

}  // namespace app::admin::game::records
