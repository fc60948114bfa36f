// The role and account lists of the game operations: their shared query
// form and one player account of "account_info" (MySQL pool "User").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

// The query string of the role list and the account list; no defaults, a
// missing value is 0 or empty. The role list reads the server and the three
// texts, the account list the time range and UserID.
struct SysGetRegistListReq {
  uint32_t PageIndex = 0;
  uint32_t PageSize = 0;
  int32_t ServerID = 0;
  std::vector<std::string> TimeRange;  // two day texts, or no time range
  std::string RoleName;
  std::string RoleID;
  std::string UserID;
  static constexpr auto kFields = std::tuple{
      field(&SysGetRegistListReq::PageIndex, "PageIndex", {.json = "pageIndex"}),
      field(&SysGetRegistListReq::PageSize, "PageSize", {.json = "pageSize"}),
      field(&SysGetRegistListReq::ServerID, "ServerID", {.json = "serverID"}),
      field(&SysGetRegistListReq::TimeRange, "TimeRange", {.json = "timeRange[]"}),
      field(&SysGetRegistListReq::RoleName, "RoleName", {.json = "roleName"}),
      field(&SysGetRegistListReq::RoleID, "RoleID", {.json = "roleID"}),
      field(&SysGetRegistListReq::UserID, "UserID", {.json = "userID"}),
  };
};

// One account: the columns of "account_info" of the same names, and the two
// flags the game servers read from Redis.
struct SysRegisterData {
  int64_t UID = 0;
  int64_t CreateTime = 0;
  int64_t LastLoginTime = 0;
  std::string LastLoginDeviceID;
  std::string LastLoginDevice;
  std::string LastLoginDeviceType;
  int64_t LastLoginServerID = 0;
  uint64_t LastLoginRoleID = 0;
  std::string DeviceID;
  std::string Platform;
  int64_t InVaild = 0;
  int64_t InVaildStartTime = 0;
  std::string RegisteredIP;
  std::string LastLoginIP;
  int64_t UserRights = 0;  // "SLG:WhiteAccount:<UID>"
  int64_t RobUID = 0;      // "SLG:AccountRob:<UID>"
  static constexpr std::string_view kTable = "account_info";
  static constexpr auto kFields = std::tuple{
      field(&SysRegisterData::UID, "UID", {.column = "UID"}),
      field(&SysRegisterData::CreateTime, "CreateTime", {.column = "CreateTime"}),
      field(&SysRegisterData::LastLoginTime, "LastLoginTime", {.column = "LastLoginTime"}),
      field(&SysRegisterData::LastLoginDeviceID, "LastLoginDeviceID", {.column = "LastLoginDeviceID"}),
      field(&SysRegisterData::LastLoginDevice, "LastLoginDevice", {.column = "LastLoginDevice"}),
      field(&SysRegisterData::LastLoginDeviceType, "LastLoginDeviceType", {.column = "LastLoginDeviceType"}),
      field(&SysRegisterData::LastLoginServerID, "LastLoginServerID", {.column = "LastLoginServerID"}),
      field(&SysRegisterData::LastLoginRoleID, "LastLoginRoleID", {.column = "LastLoginRoleID"}),
      field(&SysRegisterData::DeviceID, "DeviceID", {.column = "DeviceID"}),
      field(&SysRegisterData::Platform, "Platform", {.column = "Platform"}),
      field(&SysRegisterData::InVaild, "InVaild", {.column = "InVaild"}),
      field(&SysRegisterData::InVaildStartTime, "InVaildStartTime", {.column = "InVaildStartTime"}),
      field(&SysRegisterData::RegisteredIP, "RegisteredIP", {.column = "RegisteredIP"}),
      field(&SysRegisterData::LastLoginIP, "LastLoginIP", {.column = "LastLoginIP"}),
      field(&SysRegisterData::UserRights, "UserRights", {.flags = platform::record::kNoColumn}),
      field(&SysRegisterData::RobUID, "RobUID", {.flags = platform::record::kNoColumn}),
  };
};

}  // namespace app::admin::game::records
